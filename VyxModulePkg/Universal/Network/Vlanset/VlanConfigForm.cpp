// The form's configuration access: the storage is the browser's alone (always read as zero and never kept),
// and every action goes at once to the VLAN configuration protocol, after which the list is rebuilt.
#include <Guid/IfrExtension.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Protocol/HiiPopup.h>

#include "VlanConfigImpl.h"

const EFI_GUID gHiiConfigVarStoreGuid = kVlanConfigFormSetGuid;
const CHAR16 gHiiConfigVarStoreName[] = u"VlanNvData";

namespace {

constinit EFI_GUID mFormSetGuid = kVlanConfigFormSetGuid;

// CR steps back from the embedded ConfigAccess member to the record around it, so This must be the
// interface inside a VLAN_FORM_PRIVATE; the signature lets CR check that. The const_cast is needed
// because the protocol passes This as const while the callers change the record.
VLAN_FORM_PRIVATE *RecordOf(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This) {
  return CR(const_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(This), VLAN_FORM_PRIVATE, ConfigAccess,
            VLAN_FORM_PRIVATE_SIGNATURE);
}

// Starts an opcode buffer with a label of the given number, which marks the place in the form
// where an update goes. The caller owns the buffer and must release it with HiiOpCodeHandleFree.
VOID *LabelBuffer(UINT16 Number) {
  VOID *Buffer = HiiOpCodeHandleAllocate();
  ASSERT_NOT_NULL(Buffer);
  auto *Label = reinterpret_cast<IFR_EXTENSION_LABEL *>(HiiAppendLabelOpCode(Buffer));
  ASSERT_NOT_NULL(Label);
  Label->ExtendOpCode = IFR_EXTEND_OP_LABEL;
  Label->Number = Number;
  return Buffer;
}

// Question id and storage byte both follow from Index, which ties row Index to VlanList[Index]
// when RemoveVlans reads the ticks. The packed structure puts VlanList at offset 3, so row 5 gets
// question id 8 and storage offset 8.
VOID AppendCheckBox(VOID *Buffer, UINTN Index, EFI_STRING_ID Prompt) {
  const EFI_QUESTION_ID Question = EFI_QUESTION_ID(VLAN_LIST_QUESTION_ID + Index);
  const UINT16 Offset = UINT16(OFFSET_OF(VLAN_CONFIGURATION, VlanList) + Index);
  // The raw opcode, low bytes first: two bytes of opcode header, then prompt, help, question id,
  // varstore id, offset and two flag bytes. Help and varstore id have a fixed zero high byte, so
  // those constants must stay below 256. As no callback flag is set, ticking a box does not by
  // itself call VlanCallback.
  UINT8 Template[14] = {0,
                        0,
                        UINT8(Prompt),
                        UINT8(Prompt >> 8),
                        UINT8(STR_VLAN_VLAN_LIST_HELP),
                        0,
                        UINT8(Question),
                        UINT8(Question >> 8),
                        UINT8(VLAN_CONFIGURATION_VARSTORE_ID),
                        0,
                        UINT8(Offset),
                        UINT8(Offset >> 8),
                        0,
                        0};
  HiiAppendOpCodeFromTemplate(Buffer, Template, EFI_IFR_CHECKBOX_OP, sizeof(Template), 0, 0);
}

// A refusal the user sees at once; without a pop-up service the rebuilt list still tells.
VOID Refuse(VLAN_FORM_PRIVATE *PrivateData, EFI_STRING_ID Message) {
  EFI_HII_POPUP_PROTOCOL *Popup = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&gEfiHiiPopupProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Popup)))) {
    EFI_HII_POPUP_SELECTION Selection = EfiHiiPopupSelectionOk;
    Popup->CreatePopup(Popup, EfiHiiPopupStyleError, EfiHiiPopupTypeOk, PrivateData->HiiHandle, Message, &Selection);
  }
}

// How many VLANs the card has, or with Filter how many of that id (0 or 1); a failed search counts none.
UINT16 CountVlans(VLAN_FORM_PRIVATE *PrivateData, UINT16 *Filter) {
  UINT16 Count = 0;
  EFI_VLAN_FIND_DATA *Entries = nullptr;
  if (EFI_ERROR(PrivateData->VlanConfig->Find(PrivateData->VlanConfig, Filter, &Count, &Entries))) {
    Count = 0;
  }
  if (Entries != nullptr) {
    PoolFree(Entries);
  }
  return Count;
}

// The VLAN's own device when its path is there whole, else the controller, so its network stack starts.
VOID ConnectVlanDevice(VLAN_FORM_PRIVATE *PrivateData, UINT16 VlanId) {
  EFI_HANDLE Handle = PrivateData->ControllerHandle;
  VLAN_DEVICE_PATH Node = {{MESSAGING_DEVICE_PATH, MSG_VLAN_DP, {UINT8(sizeof(VLAN_DEVICE_PATH)), 0}}, VlanId};
  EFI_DEVICE_PATH_PROTOCOL *Path =
      AppendDeviceNode(PrivateData->ParentDevicePath, reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(&Node));
  if (Path != nullptr) {
    // LocateDevicePath moves Remaining past the part it matched, so Path is kept apart for
    // freeing. It also succeeds when only a parent matches; an end node left in Remaining shows
    // that the whole path was found.
    EFI_DEVICE_PATH_PROTOCOL *Remaining = Path;
    EFI_HANDLE Found = nullptr;
    if (!EFI_ERROR(gBS->LocateDevicePath(&gEfiDevicePathProtocolGuid, &Remaining, &Found)) &&
        IsDevicePathEnd(Remaining)) {
      Handle = Found;
    }
    PoolFree(Path);
  }
  gBS->ConnectController(Handle, nullptr, nullptr, TRUE);
}

VOID AddVlan(VLAN_FORM_PRIVATE *PrivateData, VLAN_CONFIGURATION *Configuration) {
  UINT16 VlanId = Configuration->VlanId;
  // A known id skips the limit below, so the priority of an existing VLAN can still be changed
  // when the list is full. Id 0 is ruled out first and never searched for.
  const bool Known = VlanId != 0 && CountVlans(PrivateData, &VlanId) != 0;
  if (VlanId == 0) {
    Refuse(PrivateData, STR_VLAN_ID_INVALID);
  } else if (!Known && CountVlans(PrivateData, nullptr) >= MAX_VLAN_NUMBER) {
    // A VLAN past the list's end could neither be seen nor removed here.
    Refuse(PrivateData, STR_VLAN_TOO_MANY);
  } else if (EFI_ERROR(PrivateData->VlanConfig->Set(PrivateData->VlanConfig, VlanId, Configuration->Priority))) {
    Refuse(PrivateData, STR_VLAN_NOT_SET);
  }
  // The rebuild follows a refusal too, so the form shows what the protocol reports and not what
  // was asked for.
  VlanRefreshList(PrivateData);
  if (VlanId != 0) {
    ConnectVlanDevice(PrivateData, VlanId);
  }
  // VlanCallback writes this block back to the browser, so clearing both fields resets the input
  // for the next VLAN.
  Configuration->VlanId = 0;
  Configuration->Priority = 0;
}

VOID RemoveVlans(VLAN_FORM_PRIVATE *PrivateData, VLAN_CONFIGURATION *Configuration) {
  ASSERT_TEXT(PrivateData->NumberOfVlan <= MAX_VLAN_NUMBER, "PrivateData->NumberOfVlan <= 100");
  // A row number stands for the id that VlanRefreshList last recorded, so all removals must come
  // before the refresh, which rewrites VlanId and NumberOfVlan. With 10, 20 and 30 recorded and
  // boxes 0 and 2 ticked, 10 and 30 are removed.
  for (UINTN Index = 0; Index < PrivateData->NumberOfVlan; Index++) {
    if (Configuration->VlanList[Index] != 0) {
      PrivateData->VlanConfig->Remove(PrivateData->VlanConfig, PrivateData->VlanId[Index]);
    }
  }
  VlanRefreshList(PrivateData);
  // The refresh has just renewed this count, so it tells what is left after the removals.
  if (PrivateData->NumberOfVlan == 0) {
    // The untagged network stack comes back on the controller itself.
    gBS->ConnectController(PrivateData->ControllerHandle, nullptr, nullptr, TRUE);
  }
  // The rows may now stand for other VLANs, so an old tick must not survive into the next removal.
  ZeroMem(Configuration->VlanList, sizeof(Configuration->VlanList));
}

}  // namespace

// Taking the array by reference lets sizeof cover all 32 characters. The longest text, a
// five-digit id and a three-digit priority, needs 10 + 5 + 11 + 3 characters and a terminator, 30
// in all.
VOID VlanListEntryText(IN UINT16 VlanId, IN UINT8 Priority, OUT CHAR16 (&Buffer)[32]) {
  UnicodeFormat(Buffer, sizeof(Buffer), u"  VLAN ID:%4d, Priority:%d", UINTN(VlanId), UINTN(Priority));
}

// Builds the rows and records their ids in the same loop, so that boxes and VlanId agree. A failed
// search counts as an empty list: the buffers then hold only their labels, and the old rows
// disappear from the form.
VOID VlanRefreshList(IN VLAN_FORM_PRIVATE *PrivateData) {
  UINT16 Count = 0;
  EFI_VLAN_FIND_DATA *Entries = nullptr;
  if (EFI_ERROR(PrivateData->VlanConfig->Find(PrivateData->VlanConfig, nullptr, &Count, &Entries))) {
    Count = 0;
  }
  // VlanId and VlanList have room for 100 entries, so any further VLANs are left off the form.
  PrivateData->NumberOfVlan = Count < MAX_VLAN_NUMBER ? Count : UINT16(MAX_VLAN_NUMBER);
  VOID *Start = LabelBuffer(LABEL_VLAN_LIST);
  VOID *End = LabelBuffer(LABEL_END);
  for (UINTN Index = 0; Index < PrivateData->NumberOfVlan; Index++) {
    CHAR16 Text[32];
    VlanListEntryText(Entries[Index].VlanId, Entries[Index].Priority, Text);
    const EFI_STRING_ID Prompt = HiiStoreString(PrivateData->HiiHandle, 0, Text);
    ASSERT_TEXT(Prompt != 0, "StringId != 0");
    AppendCheckBox(Start, Index, Prompt);
    PrivateData->VlanId[Index] = Entries[Index].VlanId;
  }
  HiiUpdateFormAtLabels(PrivateData->HiiHandle, &mFormSetGuid, VLAN_CONFIGURATION_FORM_ID, Start, End);
  HiiOpCodeHandleFree(Start);
  HiiOpCodeHandleFree(End);
  if (Entries != nullptr) {
    PoolFree(Entries);
  }
}

EFI_STATUS EFIAPI VlanExtractConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN CONST EFI_STRING Request,
                                    OUT EFI_STRING *Progress, OUT EFI_STRING *Results) {
  if (Progress == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Progress = Request;
  if (Request != nullptr && !HiiConfigHeaderMatches(Request)) {
    return EFI_NOT_FOUND;
  }
  VLAN_FORM_PRIVATE *PrivateData = RecordOf(This);
  VLAN_CONFIGURATION Configuration{};
  EFI_STRING ConfigRequest = Request;
  bool Built = false;
  // A null request, or one that is only a header, asks for the whole storage, so a request for one
  // block covering it is built in its place.
  if (Request == nullptr || StrStr(Request, u"OFFSET") == nullptr) {
    EFI_STRING Header = HiiBuildConfigHeader(PrivateData->DriverHandle);
    if (Header == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    // The suffix takes 16 fixed characters, 16 hexadecimal digits and a terminator, 33 in all, so
    // 40 is enough. The width of 104 is written as 0000000000000068.
    const UINTN Length = StrLen(Header) + 40;
    ConfigRequest = static_cast<CHAR16 *>(PoolAllocZero(Length * sizeof(CHAR16)));
    if (ConfigRequest != nullptr) {
      UnicodeFormat(ConfigRequest, Length * sizeof(CHAR16), u"%s&OFFSET=0&WIDTH=%016LX", Header,
                    UINT64(sizeof(Configuration)));
    }
    PoolFree(Header);
    if (ConfigRequest == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Built = true;
  }
  const EFI_STATUS Status =
      gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, ConfigRequest, reinterpret_cast<UINT8 *>(&Configuration),
                                       sizeof(Configuration), Results, Progress);
  // BlockToConfig left Progress pointing into the built string, which is freed here, so it has to
  // be set back to the caller's own request.
  if (Built) {
    PoolFree(ConfigRequest);
    // The request named no block: progress ends where the caller's request ended.
    *Progress = Request == nullptr ? nullptr : Request + StrLen(Request);
  }
  return Status;
}

EFI_STATUS EFIAPI VlanRouteConfig(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN CONST EFI_STRING Configuration,
                                  OUT EFI_STRING *Progress) {
  if (Configuration == nullptr || Progress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!HiiConfigHeaderMatches(Configuration)) {
    *Progress = Configuration;
    return EFI_NOT_FOUND;
  }
  *Progress = Configuration + StrLen(Configuration);
  // Nothing is stored; with Progress at the terminator, the success tells the caller that the
  // whole string was consumed.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VlanCallback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, IN EFI_BROWSER_ACTION Action,
                               IN EFI_QUESTION_ID QuestionId, IN UINT8, IN EFI_IFR_TYPE_VALUE *,
                               OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action == EFI_BROWSER_ACTION_FORM_OPEN || Action == EFI_BROWSER_ACTION_FORM_CLOSE) {
    return EFI_SUCCESS;
  }
  if (Action != EFI_BROWSER_ACTION_CHANGING && Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  VLAN_FORM_PRIVATE *PrivateData = RecordOf(This);
  auto *Configuration = static_cast<VLAN_CONFIGURATION *>(PoolAllocZero(sizeof(VLAN_CONFIGURATION)));
  ASSERT_TEXT(Configuration != nullptr, "Configuration != ((void *) 0)");
  HiiReadBrowserBlock(Configuration, sizeof(*Configuration));  // it stays zero when the browser has none
  // Add and remove act on CHANGED and the update question on CHANGING, so a browser that reports
  // both steps of one change still triggers each action once.
  if (Action == EFI_BROWSER_ACTION_CHANGED && QuestionId == VLAN_ADD_QUESTION_ID) {
    AddVlan(PrivateData, Configuration);
    if (ActionRequest != nullptr) {
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
    }
  } else if (Action == EFI_BROWSER_ACTION_CHANGED && QuestionId == VLAN_REMOVE_QUESTION_ID) {
    RemoveVlans(PrivateData, Configuration);
    if (ActionRequest != nullptr) {
      *ActionRequest = EFI_BROWSER_ACTION_REQUEST_FORM_APPLY;
    }
  } else if (Action == EFI_BROWSER_ACTION_CHANGING && QuestionId == VLAN_UPDATE_QUESTION_ID) {
    VlanRefreshList(PrivateData);
  }
  // Written back after each handled action, since this is how the fields cleared by AddVlan and
  // RemoveVlans reach the browser.
  HiiWriteBrowserBlock(Configuration, sizeof(*Configuration));
  PoolFree(Configuration);
  return EFI_SUCCESS;
}
