// The form set "iSCSI Configuration": the initiator name and the list of ports, and a port's session, address,
// target and CHAP settings with the save action. The CHAP secrets are password questions: typed unseen, and
// never handed out by the driver.
#include <Library/HiiPackageBuilder.h>

#include "IScsiConfigNv.h"

namespace {

// Everything here is built by constexpr code into two constant byte arrays: a string package from
// the English table and a form package from the opcodes that EmitForms writes, and the two
// functions at the end hand them out. The opcodes refer to texts only by these ids, so an id used
// in a form needs its entry in the table. Questions take their offsets from
// ISCSI_CONFIG_IFR_NVDATA and their ids from the shared header, which ties the form to the code
// that fills and reads that storage.
enum : EFI_STRING_ID {
  STR_LANGUAGE = 1,
  STR_FORMSET_TITLE,
  STR_FORMSET_HELP,
  STR_MAIN_TITLE,
  STR_INITIATOR_NAME,
  STR_INITIATOR_NAME_HELP,
  STR_PORT_TITLE,
  STR_NULL,
  STR_ENABLE,
  STR_DHCP,
  STR_LOCAL_IP,
  STR_IP_HELP,
  STR_SUBNET_MASK,
  STR_GATEWAY,
  STR_TARGET_FROM_DHCP,
  STR_TARGET_NAME,
  STR_TARGET_IP,
  STR_TARGET_PORT,
  STR_BOOT_LUN,
  STR_BOOT_LUN_HELP,
  STR_CHAP_TYPE,
  STR_CHAP_TYPE_HELP,
  STR_CHAP_NONE,
  STR_CHAP_ONE_WAY,
  STR_CHAP_MUTUAL,
  STR_CHAP_NAME,
  STR_CHAP_SECRET,
  STR_CHAP_SECRET_HELP,
  STR_REVERSE_CHAP_NAME,
  STR_REVERSE_CHAP_SECRET,
  STR_ISID,
  STR_ISID_HELP,
  STR_SAVE,
  STR_BACK,
};
// The shared header repeats this id as the number 7, because this enum is local. A string inserted
// before STR_PORT_TITLE would shift it to 8, and changing text 7 at run time would then overwrite
// another string.
static_assert(UINT16(STR_PORT_TITLE) == UINT16(STR_PORT_FORM_TITLE));

// Each entry carries its own id, so a new text needs both an enumerator and an entry. STR_NULL is
// the empty text, used for blank lines and where a question has no help.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE, u"English"},
    {STR_FORMSET_TITLE, u"iSCSI Configuration"},
    {STR_FORMSET_HELP, u"Configure the iSCSI parameters."},
    {STR_MAIN_TITLE, u"iSCSI Configuration"},
    {STR_INITIATOR_NAME, u"iSCSI Initiator Name"},
    {STR_INITIATOR_NAME_HELP, u"The worldwide unique name of the initiator. Only iqn. format is accepted."},
    {STR_PORT_TITLE, u"Port"},
    {STR_NULL, u""},
    {STR_ENABLE, u"Enable iSCSI"},
    {STR_DHCP, u"Enable DHCP"},
    {STR_LOCAL_IP, u"  Initiator IP Address"},
    {STR_IP_HELP, u"Enter IP address in dotted-decimal notation."},
    {STR_SUBNET_MASK, u"  Initiator Subnet Mask"},
    {STR_GATEWAY, u"  Gateway"},
    {STR_TARGET_FROM_DHCP, u"Get target info via DHCP"},
    {STR_TARGET_NAME, u"  Target Name"},
    {STR_TARGET_IP, u"  Target IP Address"},
    {STR_TARGET_PORT, u"  Target Port"},
    {STR_BOOT_LUN, u"  Boot LUN"},
    {STR_BOOT_LUN_HELP,
     u"Hexadecimal representation of the LU number. Examples are: 4752-3A4F-6b7e-2F99, "
     u"6734-9-156f-127, 4186-9"},
    {STR_CHAP_TYPE, u"CHAP Type"},
    {STR_CHAP_TYPE_HELP, u"None, One way CHAP or mutual CHAP"},
    {STR_CHAP_NONE, u"None"},
    {STR_CHAP_ONE_WAY, u"One way"},
    {STR_CHAP_MUTUAL, u"Mutual"},
    {STR_CHAP_NAME, u"  CHAP Name"},
    {STR_CHAP_SECRET, u"  CHAP Secret"},
    {STR_CHAP_SECRET_HELP, u"The minimum length is 12 bytes and the maximum length is 16 bytes."},
    {STR_REVERSE_CHAP_NAME, u"  Reverse CHAP Name"},
    {STR_REVERSE_CHAP_SECRET, u"  Reverse CHAP Secret"},
    {STR_ISID, u"ISID"},
    {STR_ISID_HELP,
     u"OUI-format ISID in 6 bytes, default value are derived from MAC address. Only last 3 bytes are "
     u"configurable. Example: update 0ABBCCDDEEFF to 0ABBCCF07901 by input F07901."},
    {STR_SAVE, u"Save Changes"},
    {STR_BACK, u"Back to Previous Page"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();

// The class GUID by which a setup browser recognises form sets to list among the platform's
// settings.
constexpr EFI_GUID kPlatformSetupClass = {0x93039971, 0x8545, 0x4b04, {0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e}};
// Labels are GUID-extension opcodes carrying this GUID. They show nothing and only mark positions
// in a form.
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

// Describes a question whose value lives at Offset in the form's storage. With the default flag
// the browser also calls the driver back about the question, while passing 0 leaves its value in
// the storage without such a call.
constexpr HiiBuild::Question Stored(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Id, UINTN Offset,
                                    UINT8 Flags = EFI_IFR_FLAG_CALLBACK) {
  return {Prompt, Help, Id, ISCSI_CONFIG_VARSTORE_ID, UINT16(Offset), Flags};
}

// Opens a suppress scope and writes its condition, but does not close it. The caller adds the
// statements to hide and then one End; without that End the following statements would be hidden
// too.
constexpr void SuppressWhile(HiiBuild::FormWriter &W, EFI_QUESTION_ID Question, UINT16 Value) {
  W.SuppressIf();
  W.EqIdVal(Question, Value);
}

// Writes the single form that serves whichever port is opened. Form, OneOf and each suppress
// condition open a scope, so the End calls must pair up with them, the last one closing the form
// itself.
constexpr void EmitPortForm(HiiBuild::FormWriter &W) {
  using Nv = ISCSI_CONFIG_IFR_NVDATA;
  W.Form(FORMID_PORT_FORM, STR_PORT_TITLE);
  W.CheckBox(Stored(STR_ENABLE, STR_NULL, KEY_ENABLE, OFFSET_OF(Nv, Enabled), 0));
  W.CheckBox(Stored(STR_DHCP, STR_DHCP, KEY_DHCP_ENABLE, OFFSET_OF(Nv, InitiatorFromDhcp)));
  // The static address fields are hidden while DHCP is ticked.
  SuppressWhile(W, KEY_DHCP_ENABLE, 1);
  W.String(Stored(STR_LOCAL_IP, STR_IP_HELP, KEY_LOCAL_IP, OFFSET_OF(Nv, LocalIp)), 7, 15);
  W.String(Stored(STR_SUBNET_MASK, STR_IP_HELP, KEY_SUBNET_MASK, OFFSET_OF(Nv, SubnetMask)), 7, 15);
  W.String(Stored(STR_GATEWAY, STR_IP_HELP, KEY_GATE_WAY, OFFSET_OF(Nv, Gateway)), 7, 15);
  W.End();
  W.Subtitle(STR_NULL);
  // The opposite condition: the target can be requested from DHCP only while DHCP is on.
  SuppressWhile(W, KEY_DHCP_ENABLE, 0);
  W.CheckBox(
      Stored(STR_TARGET_FROM_DHCP, STR_TARGET_FROM_DHCP, KEY_TARGET_FROM_DHCP, OFFSET_OF(Nv, TargetFromDhcp), 0));
  W.End();
  // This condition looks at the target checkbox alone, not at the DHCP one.
  SuppressWhile(W, KEY_TARGET_FROM_DHCP, 1);
  W.String(Stored(STR_TARGET_NAME, STR_TARGET_NAME, KEY_TARGET_NAME, OFFSET_OF(Nv, TargetName)), 4, 223);
  W.String(Stored(STR_TARGET_IP, STR_IP_HELP, KEY_TARGET_IP, OFFSET_OF(Nv, TargetIp)), 7, 15);
  // The two-byte size flag must match the UINT16 field, as the browser reads and writes that many
  // bytes at the offset.
  W.Numeric(Stored(STR_TARGET_PORT, STR_TARGET_PORT, KEY_TARGET_PORT, OFFSET_OF(Nv, TargetPort), 0),
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 0, 0xFFFF);
  // Four groups of four digits and three dashes make 19 characters, so the limit of 20 covers the
  // longest LUN and still leaves room for the terminator in 21.
  W.String(Stored(STR_BOOT_LUN, STR_BOOT_LUN_HELP, KEY_BOOT_LUN, OFFSET_OF(Nv, BootLun)), 1, 20);
  W.End();
  W.Subtitle(STR_NULL);
  // The option values 0, 1 and 2 are what ChapType stores and what the conditions below compare
  // with, so renumbering one means changing them all. The End after the options closes this
  // question.
  W.OneOf(Stored(STR_CHAP_TYPE, STR_CHAP_TYPE_HELP, KEY_CHAP_TYPE, OFFSET_OF(Nv, ChapType), 0), EFI_IFR_NUMERIC_SIZE_1,
          0, 2);
  W.OneOfOption(STR_CHAP_NONE, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 0);
  W.OneOfOption(STR_CHAP_ONE_WAY, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  W.OneOfOption(STR_CHAP_MUTUAL, 0, EFI_IFR_TYPE_NUM_SIZE_8, 2);
  W.End();
  // Only type 0 hides these fields, because one-way and mutual CHAP both use them.
  SuppressWhile(W, KEY_CHAP_TYPE, 0);
  W.String(Stored(STR_CHAP_NAME, STR_CHAP_NAME, KEY_CHAP_NAME, OFFSET_OF(Nv, ChapName)), 0, 126);
  W.Password(Stored(STR_CHAP_SECRET, STR_CHAP_SECRET_HELP, KEY_CHAP_SECRET, OFFSET_OF(Nv, ChapSecret)), 12, 16);
  W.End();
  // Conditions are written in postfix order: the comparison is emitted first and Not then inverts
  // it. The reverse fields are therefore hidden for types 0 and 1 and shown for 2.
  W.SuppressIf();
  W.EqIdVal(KEY_CHAP_TYPE, 2);
  W.Not();
  W.String(Stored(STR_REVERSE_CHAP_NAME, STR_CHAP_NAME, KEY_REVERSE_CHAP_NAME, OFFSET_OF(Nv, ReverseChapName)), 0, 126);
  W.Password(
      Stored(STR_REVERSE_CHAP_SECRET, STR_CHAP_SECRET_HELP, KEY_REVERSE_CHAP_SECRET, OFFSET_OF(Nv, ReverseChapSecret)),
      12, 16);
  W.End();
  W.Subtitle(STR_NULL);
  // Twelve characters let the whole ISID be displayed, and six are what IscsiParseIsidTail accepts
  // as new input.
  W.String(Stored(STR_ISID, STR_ISID_HELP, KEY_CONFIG_ISID, OFFSET_OF(Nv, Isid)), 6, 12);
  W.Subtitle(STR_NULL);
  // The action has no storage behind it, so the callback flag is what lets the driver learn that
  // it was chosen.
  W.Action({STR_SAVE, STR_SAVE, KEY_SAVE_CHANGES, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.Ref({STR_BACK, STR_BACK, KEY_BACK, 0, 0xFFFF, 0}, FORMID_MAIN_FORM);
  W.End();
}

// The storage is declared before the forms because the questions name it by its id. The last End
// closes the form set.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kIscsiConfigFormSetGuid, STR_FORMSET_TITLE, STR_FORMSET_HELP, kPlatformSetupClass);
  W.DefaultStore(STR_NULL, EFI_HII_DEFAULT_CLASS_STANDARD);
  W.DefaultStore(STR_NULL, EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  W.VarStore(kIscsiConfigFormSetGuid, ISCSI_CONFIG_VARSTORE_ID, sizeof(ISCSI_CONFIG_IFR_NVDATA),
             "ISCSI_CONFIG_IFR_NVDATA");
  W.Form(FORMID_MAIN_FORM, STR_MAIN_TITLE);
  W.String(Stored(STR_INITIATOR_NAME, STR_INITIATOR_NAME_HELP, KEY_INITIATOR_NAME,
                  OFFSET_OF(ISCSI_CONFIG_IFR_NVDATA, InitiatorName)),
           4, 223);
  W.Subtitle(STR_NULL);
  // Nothing is emitted between the two labels. They bound the place for the port references, whose
  // number is not known when the package is built.
  W.Label(kLabel, LABEL_PORT_LIST);
  W.Label(kLabel, LABEL_END);
  W.End();
  EmitPortForm(W);
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// The bytes are constant and live as long as the driver image, so the caller must neither write to
// nor free them.
const UINT8 *IscsiConfigFormPackage() {
  return kForms.Bytes;
}
const UINT8 *IscsiConfigStringPackage() {
  return kStrings.Bytes;
}
