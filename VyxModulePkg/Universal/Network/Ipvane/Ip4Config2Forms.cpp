// The form set "IPv4 Network Configuration": whether the controller is configured, DHCP or a static
// address, mask, gateway and DNS servers, and the save action.
#include <Guid/IfrExtension.h>
#include <Library/HiiPackageBuilder.h>

#include "Ip4Config2Nv.h"

namespace {

// The numbers run on from 1, so inserting or moving an entry renumbers all that follow.
enum : EFI_STRING_ID {
  STR_LANGUAGE = 1,
  STR_FORM_TITLE,
  STR_FORM_HELP,
  STR_MAIN_TITLE,
  STR_DEVICE_HELP,
  STR_CONFIGURED,
  STR_CONFIGURED_HELP,
  STR_DHCP,
  STR_ADDRESS,
  STR_ADDRESS_HELP,
  STR_MASK,
  STR_MASK_HELP,
  STR_GATEWAY,
  STR_GATEWAY_HELP,
  STR_DNS,
  STR_DNS_HELP,
  STR_SAVE,
  STR_SUBTITLE
};
// NameController rewrites these two strings at run time through the numbers 3 and 5 of the shared
// header. If the enumeration shifted, it would overwrite other texts, so the build stops instead.
static_assert(UINT16(STR_FORM_HELP) == UINT16(STR_IP4_CONFIG2_FORM_HELP) &&
              UINT16(STR_DEVICE_HELP) == UINT16(STR_IP4_DEVICE_FORM_HELP));

// STR_FORM_HELP and STR_DEVICE_HELP hold only starting texts; NameController replaces them in the
// published list with ones that carry the controller's MAC.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE, u"English"},
    {STR_FORM_TITLE, u"IPv4 Network Configuration"},
    {STR_FORM_HELP, u"Configure network parameters."},
    {STR_MAIN_TITLE, u""},
    {STR_DEVICE_HELP, u""},
    {STR_CONFIGURED, u"Configured"},
    {STR_CONFIGURED_HELP, u"Indicate whether network address configured successfully or not."},
    {STR_DHCP, u"Enable DHCP"},
    {STR_ADDRESS, u"Local IP Address"},
    {STR_ADDRESS_HELP, u"Enter IP address in dotted-decimal notation. Example: 192.168.10.12\r\n"},
    {STR_MASK, u"Local NetMask"},
    {STR_MASK_HELP, u"Enter NetMask in dotted-decimal notation. Example: 255.255.255.0\r\n"},
    {STR_GATEWAY, u"Local Gateway"},
    {STR_GATEWAY_HELP, u"Enter Gateway in dotted-decimal notation. Example: 192.168.10.1\r\n"},
    {STR_DNS, u"Local DNS Servers"},
    {STR_DNS_HELP, u"Enter DNS Servers in dotted-decimal notation. Example: 192.168.10.8 192.168.10.9\r\n"},
    {STR_SAVE, u"Save Changes and Exit"},
    {STR_SUBTITLE, u""},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// The platform-setup class (the device manager lists the form set) and the extension op-codes' GUID, as
// constants the builder can read.
constexpr EFI_GUID kPlatformSetupClass = {0x93039971, 0x8545, 0x4b04, {0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e}};
constexpr EFI_GUID kIfrExtension = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

// The cast loses nothing here: the storage is 608 bytes and the last field, DnsAddress, starts at
// 2 + 3 * 32 = 98.
constexpr UINT16 Offset(UINTN Field) {
  return UINT16(Field);
}

// The class extension op-code (class or subclass) after the extension GUID.
constexpr void ClassOp(HiiBuild::FormWriter &W, UINT8 Kind, UINT16 Value) {
  // 16 bytes of GUID, one of kind and two of value make 19.
  UINT8 Payload[19] = {};
  const EFI_GUID &G = kIfrExtension;
  // The GUID's integer members are laid out byte by byte, lowest first, because a constant
  // expression cannot reinterpret the structure as bytes.
  const UINT8 Head[8] = {UINT8(G.Data1), UINT8(G.Data1 >> 8), UINT8(G.Data1 >> 16), UINT8(G.Data1 >> 24),
                         UINT8(G.Data2), UINT8(G.Data2 >> 8), UINT8(G.Data3),       UINT8(G.Data3 >> 8)};
  for (UINTN Index = 0; Index < 8; ++Index) {
    Payload[Index] = Head[Index];
    Payload[8 + Index] = G.Data4[Index];
  }
  Payload[16] = Kind;
  Payload[17] = UINT8(Value);
  Payload[18] = UINT8(Value >> 8);
  W.Op(EFI_IFR_GUID_OP, Payload, sizeof(Payload));
}

constexpr UINT16 kDeviceClassNetwork = 4;
constexpr UINT16 kSubclassSetupApplication = 3;

// Runs at compile time. FormSet, Form and each SuppressIf open a scope that stays open until its
// End, so the End calls must balance; the last two close the form and the form set.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kIp4Config2NvDataGuid, STR_FORM_TITLE, STR_FORM_HELP, kPlatformSetupClass);
  ClassOp(W, IFR_EXTEND_OP_CLASS, kDeviceClassNetwork);
  ClassOp(W, IFR_EXTEND_OP_SUBCLASS, kSubclassSetupApplication);
  W.DefaultStore(STR_FORM_TITLE, EFI_HII_DEFAULT_CLASS_STANDARD);
  W.DefaultStore(STR_FORM_TITLE, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  // The size and name describe the same structure that the configuration access code converts, so
  // the name has to match gHiiConfigVarStoreName.
  W.VarStore(kIp4Config2NvDataGuid, IP4_CONFIG2_VARSTORE_ID, sizeof(IP4_CONFIG2_IFR_NVDATA), "IP4_CONFIG2_IFR_NVDATA");

  W.Form(FORMID_MAIN_FORM, STR_MAIN_TITLE);
  W.CheckBox({STR_CONFIGURED, STR_CONFIGURED_HELP, KEY_ENABLE, IP4_CONFIG2_VARSTORE_ID,
              Offset(OFFSET_OF(IP4_CONFIG2_IFR_NVDATA, Configured)), EFI_IFR_FLAG_CALLBACK});
  // Hides the DHCP box while the configured box is clear.
  W.SuppressIf();
  W.EqIdVal(KEY_ENABLE, 0);
  W.CheckBox({STR_DHCP, STR_DHCP, KEY_DHCP_ENABLE, IP4_CONFIG2_VARSTORE_ID,
              Offset(OFFSET_OF(IP4_CONFIG2_IFR_NVDATA, DhcpEnable)), EFI_IFR_FLAG_CALLBACK});
  W.End();

  struct Field {
    EFI_STRING_ID Prompt;
    EFI_STRING_ID Help;
    EFI_QUESTION_ID Key;
    UINTN At;
    UINT8 MaxSize;
  };
  constexpr Field kFields[] = {
      {STR_ADDRESS, STR_ADDRESS_HELP, KEY_LOCAL_IP, OFFSET_OF(IP4_CONFIG2_IFR_NVDATA, StationAddress), 15},
      {STR_MASK, STR_MASK_HELP, KEY_SUBNET_MASK, OFFSET_OF(IP4_CONFIG2_IFR_NVDATA, SubnetMask), 15},
      {STR_GATEWAY, STR_GATEWAY_HELP, KEY_GATE_WAY, OFFSET_OF(IP4_CONFIG2_IFR_NVDATA, GatewayAddress), 15},
      {STR_DNS, STR_DNS_HELP, KEY_DNS, OFFSET_OF(IP4_CONFIG2_IFR_NVDATA, DnsAddress), 255},
  };
  // The condition is in postfix order: both comparisons are pushed, then Or joins them. The
  // address fields are thus visible only when configured is set and DHCP is off.
  W.SuppressIf();
  W.EqIdVal(KEY_DHCP_ENABLE, 1);
  W.EqIdVal(KEY_ENABLE, 0);
  W.Or();
  for (const Field &F : kFields) {
    W.String({F.Prompt, F.Help, F.Key, IP4_CONFIG2_VARSTORE_ID, Offset(F.At), EFI_IFR_FLAG_CALLBACK}, 7, F.MaxSize);
  }
  W.End();

  W.Subtitle(STR_SUBTITLE);
  // The action has no value to keep, so it names storage 0, meaning none; its key alone tells
  // Ip4FormCallback to save.
  W.Action({STR_SAVE, STR_SAVE, KEY_SAVE_CHANGES, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.End();

  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// The bytes are a compile-time constant with static lifetime, so callers must neither free nor
// change them.
const UINT8 *Ip4Config2FormPackage() {
  return kForms.Bytes;
}
const UINT8 *Ip4Config2StringPackage() {
  return kStrings.Bytes;
}
