// The form's configuration access. Settings typed on a port's form are checked as each question changes and
// kept in the port's entry; only "Save Changes" writes them to the variables. The CHAP secrets never leave
// the driver: the image handed to the browser holds none, a typed secret is taken from the browser's copy
// into the entry at the next callback and wiped there, and a secret left empty keeps the stored one.
#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/HiiConfigAccess.h>

#include "IScsiConfigCheck.h"
#include "IScsiConfigForm.h"
#include "IScsiConfigNv.h"
#include "IScsiConfigText.h"
#include "IScsiDeviceList.h"
#include "IScsiDriver.h"
#include "IScsiIbftTable.h"
#include "IScsiNames.h"

const EFI_GUID gHiiConfigVarStoreGuid = kIscsiConfigFormSetGuid;
const CHAR16 gHiiConfigVarStoreName[] = u"ISCSI_CONFIG_IFR_NVDATA";

namespace {

constexpr UINT32 ISCSI_FORM_SIGNATURE = 0x69636649;  // "Ifci"
constexpr UINTN kPopUpAttribute = 0x17;
constexpr UINTN kMacTextSize = 95;
// Without EFI_VARIABLE_RUNTIME_ACCESS the variables, which include the CHAP secrets, cannot be
// read once boot services have ended.
constexpr UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;

// The working copy of one controller's settings. Edits gather here and reach the variables in
// SaveChanges. MacString serves both as the text shown to the user and as the name of the port's
// two variables. Entries are pool memory owned by the mPorts list and released through FreeEntry.
struct ISCSI_PORT_ENTRY {
  EFI_LIST_ENTRY Link;
  EFI_HANDLE Controller;
  CHAR16 MacString[kMacTextSize];
  EFI_STRING_ID PortTitleToken;
  EFI_STRING_ID PortTitleHelpToken;
  ISCSI_SESSION_SETTINGS SessionConfig;
  ISCSI_CHAP_CONFIG_DATA AuthConfig;
};

#pragma pack(push, 1)
// Device path nodes follow one another byte by byte, so the structure must have no padding.
struct FORM_DEVICE_PATH {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)

// Lives from IscsiFormInstall to IscsiFormRemove. ConfigAccess is embedded, so the record must
// stay allocated as long as the protocol is installed. Current is the port whose form was opened
// last, or null before one is chosen and after a port is removed.
struct ISCSI_FORM_RECORD {
  UINTN Signature;
  EFI_HANDLE DriverHandle;
  EFI_HII_CONFIG_ACCESS_PROTOCOL ConfigAccess;
  EFI_HII_HANDLE HiiHandle;
  ISCSI_PORT_ENTRY *Current;
};

// Node lengths are stored as a low and a high byte: the vendor node is a 4-byte header and a
// 16-byte GUID, so 20 and 0.
constinit FORM_DEVICE_PATH mFormPath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {UINT8(sizeof(VENDOR_DEVICE_PATH)), 0}}, kIscsiConfigFormSetGuid},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {END_DEVICE_PATH_LENGTH, 0}}};
constinit EFI_GUID mFormSetGuid = kIscsiConfigFormSetGuid;
// Null outside the span between IscsiFormInstall and IscsiFormRemove; the functions that use it do
// not test it.
constinit ISCSI_FORM_RECORD *mForm = nullptr;
// A list head that points to itself is an empty list, so no run-time initialisation is needed.
constinit EFI_LIST_ENTRY mPorts = {&mPorts, &mPorts};
// Must equal the length of mPorts: Callback uses it as the bound for port question IDs, and
// IscsiFormRemove loops until it is zero. AddEntry and FreeEntry change the two together.
constinit UINTN mPortCount = 0;
constinit BOOLEAN mDeviceListRefreshed = FALSE;

// Steps back from the embedded link to the entry around it. The list head mPorts lies in no entry
// and must not be passed.
ISCSI_PORT_ENTRY *EntryOfLink(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<ISCSI_PORT_ENTRY *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(ISCSI_PORT_ENTRY, Link));
}

// Positions count from 0 in list order, the same order ListPorts uses for question IDs. Null when
// Position is past the end.
ISCSI_PORT_ENTRY *EntryAt(UINTN Position) {
  UINTN Index = 0;
  for (EFI_LIST_ENTRY *Link = mPorts.ForwardLink; Link != &mPorts; Link = Link->ForwardLink, ++Index) {
    if (Index == Position) {
      return EntryOfLink(Link);
    }
  }
  return nullptr;
}

// Finds the entry by handle, or null; IscsiRefreshPortList relies on this to keep one entry per
// controller.
ISCSI_PORT_ENTRY *EntryOf(EFI_HANDLE Controller) {
  for (EFI_LIST_ENTRY *Link = mPorts.ForwardLink; Link != &mPorts; Link = Link->ForwardLink) {
    if (EntryOfLink(Link)->Controller == Controller) {
      return EntryOfLink(Link);
    }
  }
  return nullptr;
}

// Unlinking comes first because it reads the neighbours from Link, which the wipe then destroys.
// mForm->Current is not touched here, so a caller that goes on using the form has to clear it.
VOID FreeEntry(ISCSI_PORT_ENTRY *Entry) {
  RemoveListEntry(&Entry->Link);
  mPortCount--;
  ZeroMem(Entry, sizeof(*Entry));  // it held the CHAP secrets
  PoolFree(Entry);
}

// Shows the message and returns a fixed error, so that a check can refuse its input in a single
// return statement.
EFI_STATUS Refuse(const CHAR16 *Message) {
  EFI_INPUT_KEY Key;
  ShowConsolePopUp(kPopUpAttribute, &Key, Message, nullptr);
  return EFI_INVALID_PARAMETER;
}

// Makes an opcode buffer that begins with the label Number, after which more opcodes can be
// appended. The caller frees it; on failure nothing is left allocated and null is returned.
VOID *LabelBuffer(UINT16 Number) {
  VOID *Buffer = HiiOpCodeHandleAllocate();
  if (Buffer == nullptr) {
    return nullptr;
  }
  auto *Label = reinterpret_cast<IFR_EXTENSION_LABEL *>(HiiAppendLabelOpCode(Buffer));
  if (Label == nullptr) {
    HiiOpCodeHandleFree(Buffer);
    return nullptr;
  }
  Label->ExtendOpCode = IFR_EXTEND_OP_LABEL;
  Label->Number = Number;
  return Buffer;
}

// The first form's references to the ports, in the order they were started.
EFI_STATUS ListPorts() {
  VOID *Start = LabelBuffer(LABEL_PORT_LIST);
  VOID *End = LabelBuffer(LABEL_END);
  // Both buffers are requested before either is tested, and the cleanup at the end frees whichever
  // one exists.
  EFI_STATUS Status = Start != nullptr && End != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  UINTN Index = 0;
  for (EFI_LIST_ENTRY *Link = mPorts.ForwardLink; !EFI_ERROR(Status) && Link != &mPorts;
       Link = Link->ForwardLink, ++Index) {
    const ISCSI_PORT_ENTRY *Entry = EntryOfLink(Link);
    // The question ID carries the list position: the third port gets KEY_PORT_FIRST + 2, and
    // Callback subtracts KEY_PORT_FIRST to find it with EntryAt(2). Every reference opens the same
    // form, so the callback flag is needed for the driver to learn which port was picked.
    if (HiiAppendRefOpCode(Start, FORMID_PORT_FORM, Entry->PortTitleToken, Entry->PortTitleHelpToken,
                           EFI_IFR_FLAG_CALLBACK, EFI_QUESTION_ID(KEY_PORT_FIRST + Index)) == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    }
  }
  // Runs with an empty list too: Start then holds just its label, so a removed last port leaves no
  // reference behind.
  if (!EFI_ERROR(Status)) {
    Status = HiiUpdateFormAtLabels(mForm->HiiHandle, &mFormSetGuid, FORMID_MAIN_FORM, Start, End);
  }
  if (Start != nullptr) {
    HiiOpCodeHandleFree(Start);
  }
  if (End != nullptr) {
    HiiOpCodeHandleFree(End);
  }
  return Status;
}

// Accepts a variable only at exactly the expected size. A larger one already fails in GetVariable
// with EFI_BUFFER_TOO_SMALL; a shorter one succeeds there and is turned into an error here. Buffer
// may be partly filled by then, so callers clear it on failure.
EFI_STATUS ReadPortVariable(const CHAR16 *Name, EFI_GUID *Guid, VOID *Buffer, UINTN Size) {
  UINTN Read = Size;
  const EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), Guid, nullptr, &Read, Buffer);
  return !EFI_ERROR(Status) && Read != Size ? EFI_VOLUME_CORRUPTED : Status;
}

// Builds the entry from the controller's MAC address and VLAN, then loads what was stored under
// that name. Missing or wrongly sized variables are no error: the port starts with defaults.
EFI_STATUS AddEntry(EFI_HANDLE Controller) {
  auto *Entry = static_cast<ISCSI_PORT_ENTRY *>(PoolAllocZero(sizeof(ISCSI_PORT_ENTRY)));
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_MAC_ADDRESS Mac{};
  UINTN MacSize = 0;
  EFI_STATUS Status = NetGetHandleMacAddress(Controller, &Mac, &MacSize);
  if (!EFI_ERROR(Status)) {
    // The text must come out the same on each boot, since it is the name under which the settings
    // are looked up.
    Status = IscsiMacText(Mac.Addr, MacSize, NetGetHandleVlanId(Controller), Entry->MacString, kMacTextSize);
  }
  if (EFI_ERROR(Status)) {
    PoolFree(Entry);
    return Status;
  }
  Entry->Controller = Controller;
  if (EFI_ERROR(ReadPortVariable(Entry->MacString, &gEfiIScsiInitiatorNameProtocolGuid, &Entry->SessionConfig,
                                 sizeof(Entry->SessionConfig)))) {
    // Clears whatever a short variable left behind, then gives the port an ISID made from the
    // first six bytes of its MAC address.
    ZeroMem(&Entry->SessionConfig, sizeof(Entry->SessionConfig));
    CopyMem(Entry->SessionConfig.Isid, Mac.Addr, sizeof(Entry->SessionConfig.Isid));
    // Clears the top two bits, so a first byte of 0x52 becomes 0x12.
    Entry->SessionConfig.Isid[0] &= 0x3F;  // the OUI format
  }
  // The name comes from a stored variable that may lack a terminator, and later code reads it as a
  // string.
  Entry->SessionConfig.TargetName[sizeof(Entry->SessionConfig.TargetName) - 1] = '\0';
  if (EFI_ERROR(
          ReadPortVariable(Entry->MacString, &gIscsiChapConfigGuid, &Entry->AuthConfig, sizeof(Entry->AuthConfig)))) {
    ZeroMem(&Entry->AuthConfig, sizeof(Entry->AuthConfig));
  }
  CHAR16 Text[128];
  UnicodeFormat(Text, sizeof(Text), u"Port %s", Entry->MacString);
  // ID 0 asks for a new string, and the ID returned is kept for ListPorts. Callback passes an
  // existing ID instead to replace the form's title.
  Entry->PortTitleToken = HiiStoreString(mForm->HiiHandle, 0, Text);
  UnicodeFormat(Text, sizeof(Text), u"Set the iSCSI parameters on port %s", Entry->MacString);
  Entry->PortTitleHelpToken = HiiStoreString(mForm->HiiHandle, 0, Text);
  // Linked only after the steps that return an error, so those paths can free the entry without
  // unlinking it. Adding at the tail keeps the order of arrival.
  InsertEntryAtTail(&mPorts, &Entry->Link);
  mPortCount++;
  return EFI_SUCCESS;
}

// Fills the form's block from the entry. InitiatorName is left alone because it belongs to no
// port: ExtractConfig fills it itself, and in Callback the browser's value stays.
VOID PortToForm(const ISCSI_PORT_ENTRY *Entry, ISCSI_CONFIG_IFR_NVDATA *Nv) {
  const ISCSI_SESSION_SETTINGS &Session = Entry->SessionConfig;
  const ISCSI_CHAP_CONFIG_DATA &Chap = Entry->AuthConfig;
  Nv->Enabled = Session.Enabled;
  Nv->InitiatorFromDhcp = Session.InitiatorFromDhcp;
  Nv->TargetFromDhcp = Session.TargetFromDhcp;
  Nv->ChapType = Chap.ChapType;
  Nv->TargetPort = Session.TargetPort;
  IscsiIp4Text(&Session.LocalIp, Nv->LocalIp);
  IscsiIp4Text(&Session.SubnetMask, Nv->SubnetMask);
  IscsiIp4Text(&Session.Gateway, Nv->Gateway);
  IscsiIp4Text(&Session.TargetIp, Nv->TargetIp);
  IscsiCopyWide(Session.TargetName, sizeof(Session.TargetName), Nv->TargetName, ISCSI_NAME_CHARS);
  IscsiCopyWide(Chap.ChapName, sizeof(Chap.ChapName), Nv->ChapName, ISCSI_CHAP_NAME_CHARS);
  IscsiCopyWide(Chap.ReverseChapName, sizeof(Chap.ReverseChapName), Nv->ReverseChapName, ISCSI_CHAP_NAME_CHARS);
  // Cleared explicitly because Callback passes a block read from the browser, which could still
  // hold text typed for another port.
  ZeroMem(Nv->ChapSecret, sizeof(Nv->ChapSecret));
  ZeroMem(Nv->ReverseChapSecret, sizeof(Nv->ReverseChapSecret));
  IscsiLunText(Session.BootLun, Nv->BootLun);
  IscsiIsidText(Session.Isid, Nv->Isid);
}

// A secret typed into the browser's copy moves to the entry, and the copy forgets it.
EFI_STATUS TakeSecret(CHAR16 *Typed, CHAR8 *Kept, UINTN KeptSize) {
  EFI_STATUS Status = EFI_SUCCESS;
  if (Typed[0] != u'\0') {
    // Converted into a local first, so a secret that does not convert leaves the kept one
    // unchanged.
    CHAR8 Secret[ISCSI_CHAP_SECRET_CHARS];
    Status = IscsiCopyNarrow(Typed, ISCSI_CHAP_SECRET_CHARS, Secret, sizeof(Secret));
    if (!EFI_ERROR(Status)) {
      // Copies KeptSize bytes, so KeptSize must not exceed ISCSI_CHAP_SECRET_CHARS; both callers
      // pass the size of a secret field in the entry.
      CopyMem(Kept, Secret, KeptSize);
    }
    ZeroMem(Secret, sizeof(Secret));
  }
  // Done for a rejected secret as well. The size is in characters and has to be turned into bytes.
  ZeroMem(Typed, ISCSI_CHAP_SECRET_CHARS * sizeof(CHAR16));
  return Status;
}

// An address typed into a field: parsed, then checked by Valid against what is set already.
template <typename Check>
EFI_STATUS TakeAddress(const CHAR16 *Typed, EFI_IPv4_ADDRESS *Kept, const CHAR16 *Message, Check &&Valid) {
  CHAR8 Text[ISCSI_IP_CHARS];
  EFI_IPv4_ADDRESS Ip{};
  // The order matters: Valid sees only an address that was parsed. All three failures give the
  // same message, and Kept is written only after the last test.
  if (EFI_ERROR(IscsiCopyNarrow(Typed, ISCSI_IP_CHARS, Text, sizeof(Text))) || EFI_ERROR(IscsiParseIp4(Text, &Ip)) ||
      !Valid(Ip)) {
    return Refuse(Message);
  }
  *Kept = Ip;
  return EFI_SUCCESS;
}

// The initiator name is shared by all ports, so it goes to gIscsiInitiatorName at once instead of
// waiting in an entry for "Save Changes".
EFI_STATUS SetInitiatorName(ISCSI_CONFIG_IFR_NVDATA *Nv, EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  CHAR8 Name[ISCSI_NAME_SIZE];
  EFI_STATUS Status = IscsiCopyNarrow(Nv->InitiatorName, ISCSI_NAME_CHARS, Name, sizeof(Name));
  UINTN Size = AsciiStrnLenS(Name, sizeof(Name)) + 1;
  if (!EFI_ERROR(Status)) {
    Status = gIscsiInitiatorName.Set(&gIscsiInitiatorName, &Size, Name);
  }
  if (EFI_ERROR(Status)) {
    Refuse(u"Invalid iSCSI Name!");
  }
  *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
  return Status;
}

// Works on a local copy, so the entry receives the name as IscsiNormalizeIqn left it and keeps its
// old name when the input is refused.
EFI_STATUS SetTargetName(ISCSI_PORT_ENTRY *Entry, const ISCSI_CONFIG_IFR_NVDATA *Nv) {
  CHAR8 Name[ISCSI_NAME_SIZE];
  EFI_STATUS Status = IscsiCopyNarrow(Nv->TargetName, ISCSI_NAME_CHARS, Name, sizeof(Name));
  if (!EFI_ERROR(Status)) {
    Status = IscsiNormalizeIqn(Name, AsciiStrnLenS(Name, sizeof(Name)));
  }
  if (EFI_ERROR(Status)) {
    Refuse(u"Invalid iSCSI Name!");
    return Status;
  }
  return AsciiStrCopyS(Entry->SessionConfig.TargetName, sizeof(Entry->SessionConfig.TargetName), Name);
}

EFI_STATUS SetBootLun(ISCSI_PORT_ENTRY *Entry, const ISCSI_CONFIG_IFR_NVDATA *Nv) {
  CHAR8 Text[ISCSI_LUN_CHARS];
  // Parsed here first, so a malformed string cannot leave a half-changed LUN in the entry.
  UINT8 Lun[8];
  EFI_STATUS Status = IscsiCopyNarrow(Nv->BootLun, ISCSI_LUN_CHARS, Text, sizeof(Text));
  if (!EFI_ERROR(Status)) {
    Status = IscsiParseLun(Text, Lun);
  }
  if (EFI_ERROR(Status)) {
    Refuse(u"Invalid LUN string!");
    return Status;
  }
  CopyMem(Entry->SessionConfig.BootLun, Lun, sizeof(Lun));
  return EFI_SUCCESS;
}

// Six hex digits change the last three bytes; the field then shows the whole ISID again.
VOID SetIsid(ISCSI_PORT_ENTRY *Entry, ISCSI_CONFIG_IFR_NVDATA *Nv) {
  // Makes sure the text from the browser ends inside the field before it is parsed.
  Nv->Isid[ISCSI_ISID_CHARS - 1] = u'\0';
  if (EFI_ERROR(IscsiParseIsidTail(Nv->Isid, Entry->SessionConfig.Isid))) {
    EFI_INPUT_KEY Key;
    ShowConsolePopUp(kPopUpAttribute, &Key, u"Error! Input is incorrect, please input 6 hex numbers!\n", nullptr);
  }
  // Runs after a rejected input too, replacing it with the ISID the entry holds. The caller
  // reports success in both cases, because Callback writes the block back to the browser only
  // then.
  IscsiIsidText(Entry->SessionConfig.Isid, Nv->Isid);
}

// Takes the remaining answers from the form, checks the whole set and writes the port's two
// variables. They share the name MacString and differ in their GUID.
EFI_STATUS SaveChanges(ISCSI_PORT_ENTRY *Entry, const ISCSI_CONFIG_IFR_NVDATA *Nv,
                       EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  ISCSI_SESSION_SETTINGS &Session = Entry->SessionConfig;
  // The two DHCP flags, the enable flag, the port and the CHAP type enter the entry only here;
  // their own callbacks do not keep them. They must be in place before IscsiSaveProblem, which
  // looks at the entry and not at the form.
  Session.Enabled = Nv->Enabled;
  Session.InitiatorFromDhcp = Nv->InitiatorFromDhcp;
  // An unset port becomes 3260 before storing.
  Session.TargetPort = Nv->TargetPort == 0 ? ISCSI_DEFAULT_PORT : Nv->TargetPort;
  Session.TargetFromDhcp = Nv->TargetFromDhcp;
  Entry->AuthConfig.ChapType = Nv->ChapType;
  // Fields that passed their own checks can still disagree, for example when the mask was changed
  // after the gateway, so the set is checked again as a whole.
  if (const CHAR16 *Problem = IscsiSaveProblem(&Session, &Entry->AuthConfig); Problem != nullptr) {
    return Refuse(Problem);
  }
  EFI_STATUS Status =
      gRT->SetVariable(Entry->MacString, &gEfiIScsiInitiatorNameProtocolGuid, kAttributes, sizeof(Session), &Session);
  // The CHAP data is written only once the session settings have been stored.
  if (!EFI_ERROR(Status)) {
    Status = gRT->SetVariable(Entry->MacString, &gIscsiChapConfigGuid, kAttributes, sizeof(Entry->AuthConfig),
                              &Entry->AuthConfig);
  }
  if (EFI_ERROR(Status)) {
    Refuse(u"The settings could not be stored.");
    return Status;
  }
  *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
  return EFI_SUCCESS;
}

// One changed question of the port's form, checked and kept in the entry.
EFI_STATUS PortQuestionChanged(ISCSI_PORT_ENTRY *Entry, EFI_QUESTION_ID QuestionId, ISCSI_CONFIG_IFR_NVDATA *Nv,
                               EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  ISCSI_SESSION_SETTINGS &Session = Entry->SessionConfig;
  ISCSI_CHAP_CONFIG_DATA &Chap = Entry->AuthConfig;
  // With a first mask byte of 0 the mask counts as not set, and any address passes, so the address
  // can be typed before the mask. Otherwise it has to be a unicast address under that mask.
  // Whether gateway and local address share a subnet is left to IscsiSaveProblem.
  const auto InSubnet = [&Session](const EFI_IPv4_ADDRESS &Ip) {
    return Session.SubnetMask.Addr[0] == 0 ||
           NetIsIp4UnicastAddress(IscsiHostOrder(Ip), IscsiHostOrder(Session.SubnetMask));
  };
  switch (QuestionId) {
    case KEY_DHCP_ENABLE:
      // A target from DHCP needs an initiator from DHCP, so turning the latter off turns the
      // former off in the form as well. Only the block changes; SaveChanges copies it to the
      // entry.
      Nv->TargetFromDhcp = Nv->InitiatorFromDhcp == 0 ? 0 : Nv->TargetFromDhcp;
      return EFI_SUCCESS;
    case KEY_LOCAL_IP:
      return TakeAddress(Nv->LocalIp, &Session.LocalIp, u"Invalid IP address!", InSubnet);
    case KEY_SUBNET_MASK:
      return TakeAddress(
          Nv->SubnetMask, &Session.SubnetMask, u"Invalid Subnet Mask!",
          [](const EFI_IPv4_ADDRESS &Mask) { return IscsiHostOrder(Mask) == 0 || IscsiMaskToPrefix(&Mask) != 0; });
    case KEY_GATE_WAY:
      return TakeAddress(Nv->Gateway, &Session.Gateway, u"Invalid Gateway!",
                         [&InSubnet](const EFI_IPv4_ADDRESS &Ip) { return IscsiHostOrder(Ip) == 0 || InSubnet(Ip); });
    case KEY_TARGET_IP:
      return TakeAddress(Nv->TargetIp, &Session.TargetIp, u"Invalid IP address!", [](const EFI_IPv4_ADDRESS &Ip) {
        return IscsiHostOrder(Ip) != 0 && IscsiHostOrder(Ip) != 0xFFFFFFFF;
      });
    case KEY_CHAP_NAME:
      return IscsiCopyNarrow(Nv->ChapName, ISCSI_CHAP_NAME_CHARS, Chap.ChapName, sizeof(Chap.ChapName));
    case KEY_REVERSE_CHAP_NAME:
      return IscsiCopyNarrow(Nv->ReverseChapName, ISCSI_CHAP_NAME_CHARS, Chap.ReverseChapName,
                             sizeof(Chap.ReverseChapName));
    case KEY_TARGET_NAME:
      return SetTargetName(Entry, Nv);
    case KEY_BOOT_LUN:
      return SetBootLun(Entry, Nv);
    case KEY_CONFIG_ISID:
      SetIsid(Entry, Nv);
      return EFI_SUCCESS;
    case KEY_SAVE_CHANGES:
      return SaveChanges(Entry, Nv, ActionRequest);
    default:
      // Questions without a case need no check of their own: their values are read from the block
      // by SaveChanges, and secrets were already taken by Callback.
      return EFI_SUCCESS;
  }
}

// Builds a fresh block from the current port and the initiator name, then lets the HII routing
// protocol turn the requested ranges into a configuration string. A null Request asks for
// everything and skips the header check.
EFI_STATUS EFIAPI ExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (This == nullptr || Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  if (Request != nullptr && !HiiConfigHeaderMatches(Request)) {
    return EFI_NOT_FOUND;
  }
  if (!mDeviceListRefreshed) {  // once per load, when the settings are first looked at
    mDeviceListRefreshed = TRUE;
    IscsiRefreshDeviceList();
  }
  auto *Nv = static_cast<ISCSI_CONFIG_IFR_NVDATA *>(PoolAllocZero(sizeof(ISCSI_CONFIG_IFR_NVDATA)));
  if (Nv == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Before a port is chosen its fields stay zero from the allocation.
  if (mForm->Current != nullptr) {
    PortToForm(mForm->Current, Nv);
  }
  CHAR8 Name[ISCSI_NAME_SIZE] = {};
  UINTN Size = sizeof(Name);
  // A failure here is not passed on; the name field simply stays empty.
  if (!EFI_ERROR(gIscsiInitiatorName.Get(&gIscsiInitiatorName, &Size, Name))) {
    IscsiCopyWide(Name, sizeof(Name), Nv->InitiatorName, ISCSI_NAME_CHARS);
  }
  EFI_STRING Built = nullptr;
  // A request that names no range is replaced by one covering the whole block. The width is
  // printed as 16 hex digits: a block of 1024 bytes would give WIDTH=0000000000000400.
  if (Request == nullptr || StrStr(Request, u"OFFSET") == nullptr) {
    EFI_STRING Header = HiiBuildConfigHeader(mForm->DriverHandle);
    Built = Header == nullptr ? nullptr : AppendFormattedString(Header, u"&OFFSET=0&WIDTH=%016lx", UINT64(sizeof(*Nv)));
    if (Header != nullptr) {
      PoolFree(Header);
    }
    if (Built == nullptr) {
      PoolFree(Nv);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  EFI_STRING Reached = nullptr;
  const EFI_STATUS Status =
      gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, Built != nullptr ? Built : Request,
                                       reinterpret_cast<UINT8 *>(Nv), sizeof(*Nv), Results, &Reached);
  PoolFree(Nv);
  // Reached points into Built, which is freed here, so the caller must get a position in its own
  // Request instead: its end.
  if (Built != nullptr) {
    PoolFree(Built);
    *Progress = Request == nullptr ? nullptr : Request + StrLen(Request);
  } else {
    *Progress = Reached;
  }
  return Status;
}

// Reports the whole string as consumed without applying it, so a submit by the browser succeeds
// and changes nothing in the entries.
EFI_STATUS EFIAPI RouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Configuration,
                              OUT EFI_STRING *Progress) {
  if (This == nullptr || Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!HiiConfigHeaderMatches(Configuration)) {
    *Progress = Configuration;
    return EFI_NOT_FOUND;
  }
  *Progress = Configuration + StrLen(Configuration);  // only "Save Changes" stores
  return EFI_SUCCESS;
}

// Works on a copy of the browser's block: read it, act on the question, write it back on success.
// CHANGING selects a port when its reference is opened, and CHANGED takes in an answer. After an
// error the block is not written back.
EFI_STATUS EFIAPI Callback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN EFI_BROWSER_ACTION Action,
                           IN EFI_QUESTION_ID QuestionId, IN UINT8, IN EFI_IFR_TYPE_VALUE *,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action != EFI_BROWSER_ACTION_CHANGING && Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  if (This == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Nv = static_cast<ISCSI_CONFIG_IFR_NVDATA *>(PoolAllocZero(sizeof(ISCSI_CONFIG_IFR_NVDATA)));
  if (Nv == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = HiiReadBrowserBlock(Nv, sizeof(*Nv));
  ISCSI_PORT_ENTRY *Entry = mForm->Current;
  if (EFI_ERROR(Status)) {
    Status = EFI_NOT_FOUND;
  } else if (Action == EFI_BROWSER_ACTION_CHANGING) {
    // The bound keeps EntryAt from returning null, since mPortCount matches the list. Other
    // questions pass through CHANGING with no action.
    if (QuestionId >= KEY_PORT_FIRST && QuestionId < KEY_PORT_FIRST + mPortCount) {
      Entry = EntryAt(QuestionId - KEY_PORT_FIRST);
      CHAR16 Title[128];
      UnicodeFormat(Title, sizeof(Title), u"Port %s", Entry->MacString);
      // All ports share one form, so its title is replaced each time a port is opened.
      HiiStoreString(mForm->HiiHandle, STR_PORT_FORM_TITLE, Title);
      PortToForm(Entry, Nv);
      mForm->Current = Entry;
    }
  } else if (QuestionId == KEY_INITIATOR_NAME) {
    // Handled before the test for a current port, because this question can be answered when none
    // has been opened.
    Status = SetInitiatorName(Nv, ActionRequest);
  } else if (Entry != nullptr) {
    // Both secrets are taken at each changed question, before that question is handled, so that a
    // secret typed just before "Save Changes" is in the entry when SaveChanges checks it.
    Status = TakeSecret(Nv->ChapSecret, Entry->AuthConfig.ChapSecret, sizeof(Entry->AuthConfig.ChapSecret));
    if (!EFI_ERROR(Status)) {
      Status = TakeSecret(Nv->ReverseChapSecret, Entry->AuthConfig.ReverseChapSecret,
                          sizeof(Entry->AuthConfig.ReverseChapSecret));
    }
    Status = EFI_ERROR(Status) ? Refuse(u"CHAP Name or CHAP Secret is invalid!")
                               : PortQuestionChanged(Entry, QuestionId, Nv, ActionRequest);
  }
  if (!EFI_ERROR(Status)) {
    // Carries corrections back to the browser: the emptied secret fields, the full ISID and a
    // cleared DHCP flag.
    Status = HiiWriteBrowserBlock(Nv, sizeof(*Nv));
  }
  // The block may have held a typed secret, so it is wiped on the error paths as well.
  ZeroMem(Nv, sizeof(*Nv));
  PoolFree(Nv);
  return Status;
}

}  // namespace

// Installs the form's protocols and then its packages; a failure undoes the earlier steps. It must
// succeed before IscsiRefreshPortList is called, which needs mForm.
EFI_STATUS IscsiFormInstall() {
  auto *Form = static_cast<ISCSI_FORM_RECORD *>(PoolAllocZero(sizeof(ISCSI_FORM_RECORD)));
  if (Form == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Form->Signature = ISCSI_FORM_SIGNATURE;
  Form->ConfigAccess = {ExtractConfig, RouteConfig, Callback};
  // DriverHandle is still null from the zeroed allocation, so this call creates the handle that
  // the package list is then published on.
  EFI_STATUS Status =
      gBS->InstallMultipleProtocolInterfaces(&Form->DriverHandle, &gEfiDevicePathProtocolGuid, &mFormPath,
                                             &gEfiHiiConfigAccessProtocolGuid, &Form->ConfigAccess, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Form);
    return Status;
  }
  Form->HiiHandle = HiiPublishPackageList(&mFormSetGuid, Form->DriverHandle, IscsiConfigStringPackage(),
                                          IscsiConfigFormPackage(), nullptr);
  if (Form->HiiHandle == nullptr) {
    gBS->UninstallMultipleProtocolInterfaces(Form->DriverHandle, &gEfiDevicePathProtocolGuid, &mFormPath,
                                             &gEfiHiiConfigAccessProtocolGuid, &Form->ConfigAccess, nullptr);
    PoolFree(Form);
    return EFI_OUT_OF_RESOURCES;
  }
  mForm = Form;
  return EFI_SUCCESS;
}

// Needs a successful IscsiFormInstall. The record is freed last because the installed ConfigAccess
// interface lies inside it.
VOID IscsiFormRemove() {
  while (mPortCount != 0) {
    // FreeEntry unlinks the head and lowers mPortCount, so the next pass sees the following entry.
    FreeEntry(EntryOfLink(mPorts.ForwardLink));
  }
  HiiUnpublishPackageList(mForm->HiiHandle);
  gBS->UninstallMultipleProtocolInterfaces(mForm->DriverHandle, &gEfiDevicePathProtocolGuid, &mFormPath,
                                           &gEfiHiiConfigAccessProtocolGuid, &mForm->ConfigAccess, nullptr);
  PoolFree(mForm);
  mForm = nullptr;
}

// Adds or removes a controller's port and rebuilds the list on the first form. Adding a known
// controller succeeds without reloading, so edits not yet saved survive; removing an unknown one
// gives EFI_NOT_FOUND.
EFI_STATUS IscsiRefreshPortList(EFI_HANDLE Controller, BOOLEAN Add) {
  ISCSI_PORT_ENTRY *Entry = EntryOf(Controller);
  if (Entry != nullptr && Add) {
    return EFI_SUCCESS;
  }
  if (Entry != nullptr) {
    FreeEntry(Entry);
    // Current may point at the entry just freed. ExtractConfig and Callback both accept null here.
    mForm->Current = nullptr;
  } else if (!Add) {
    return EFI_NOT_FOUND;
  } else if (const EFI_STATUS Status = AddEntry(Controller); EFI_ERROR(Status)) {
    return Status;
  }
  // Removal shifts the positions of later ports, so the references and their question IDs have to
  // be made anew.
  return ListPorts();
}
