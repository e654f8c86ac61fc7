// The device manager: every form set of the platform-setup class, except that network devices are listed
// once, under the network device list, and there by MAC address.
#include <Library/DeviceManagerUiLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/MenudeckPageLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Protocol/HiiConfigAccess.h>

#include "DeviceManagerData.h"

namespace {

constexpr EFI_GUID kDeviceManagerVendor = {
    0x102579a0, 0x3686, 0x466e, {0xac, 0xd8, 0x80, 0xc0, 0x87, 0x04, 0x4f, 0x4a}};
// The list grows by this many entries at a time: 10, 20, 30.
constexpr UINTN ListGrowth = 10;

// The MAC text itself is kept only as the HII string PromptId, which is read back to compare or
// select.
struct MacEntry {
  EFI_STRING_ID PromptId;
  EFI_QUESTION_ID QuestionId;
};

constinit HII_VENDOR_DEVICE_PATH mVendorPath = HiiVendorDevicePath(kDeviceManagerVendor);
constinit EFI_HANDLE mDriverHandle = nullptr;
constinit EFI_HII_HANDLE mHiiHandle = nullptr;
constinit MacEntry *mMacList = nullptr;
constinit UINTN mMacCount = 0;
constinit UINTN mMacCapacity = 0;
// A pool copy owned here, replaced when the user picks another MAC and freed by the destructor. It
// decides which form sets the network device form shows.
constinit CHAR16 *mSelectedMac = nullptr;

// "MAC:XX:XX:..." of a MAC node, with "\VVVV" for a VLAN node behind it; NULL without a MAC node.
CHAR16 *MacText(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *Mac = nullptr;
  UINT16 Vlan = 0;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (DevicePathType(Node) != MESSAGING_DEVICE_PATH) {
      continue;
    }
    // The size check covers the 32 address bytes and the interface type read below. If a path has
    // several MAC nodes, the last one counts.
    if (DevicePathSubType(Node) == MSG_MAC_ADDR_DP && DevicePathNodeSize(Node) >= sizeof(MAC_ADDR_DEVICE_PATH)) {
      Mac = Node;
    } else if (DevicePathSubType(Node) == MSG_VLAN_DP && DevicePathNodeSize(Node) >= sizeof(VLAN_DEVICE_PATH)) {
      Vlan = UnalignedRead16(reinterpret_cast<const UINT8 *>(Node) + END_DEVICE_PATH_LENGTH);
    }
  }
  if (Mac == nullptr) {
    return nullptr;
  }
  const auto *Address = reinterpret_cast<const UINT8 *>(Mac) + END_DEVICE_PATH_LENGTH;
  // The byte behind the address is the interface type: types 0 and 1 use 6 address bytes, others
  // show the whole 32-byte field.
  const UINTN Bytes = Address[32] < 2 ? 6 : 32;
  CHAR16 *Text = AppendFormattedString(nullptr, u"MAC:");
  for (UINTN Index = 0; Text != nullptr && Index < Bytes; ++Index) {
    // Appending returns a new string, so the old one is freed each time, and a failure ends the
    // loop with null. The result looks like MAC:00:11:22:33:44:55, and VLAN 5 adds \0005.
    CHAR16 *Longer = AppendFormattedString(Text, Index == 0 ? u"%02x" : u":%02x", Address[Index]);
    PoolFree(Text);
    Text = Longer;
  }
  if (Text != nullptr && Vlan != 0) {
    CHAR16 *Longer = AppendFormattedString(Text, u"\\%04x", Vlan);
    PoolFree(Text);
    Text = Longer;
  }
  return Text;
}

bool ListHoldsMac(const CHAR16 *Text) {
  for (UINTN Index = 0; Index < mMacCount; ++Index) {
    CHAR16 *Listed = HiiLookupString(mHiiHandle, mMacList[Index].PromptId, nullptr);
    const bool Same = Listed != nullptr && StrCompare(Listed, Text) == 0;
    if (Listed != nullptr) {
      PoolFree(Listed);
    }
    if (Same) {
      return true;
    }
  }
  return false;
}

// Puts a MAC on the network device list; the new entry, or NULL when it was there or pool ran out.
const MacEntry *AddMac(CHAR16 *Text) {
  // One adapter often has several form sets, all with the same MAC, and gets a single line on the
  // list.
  if (ListHoldsMac(Text)) {
    return nullptr;
  }
  if (mMacCount == mMacCapacity) {
    auto *Grown = static_cast<MacEntry *>(
        PoolRealloc(mMacCapacity * sizeof(MacEntry), (mMacCapacity + ListGrowth) * sizeof(MacEntry), mMacList));
    // On failure the old list and its capacity stay as they were, so the entries so far remain
    // usable.
    if (Grown == nullptr) {
      return nullptr;
    }
    mMacList = Grown;
    mMacCapacity += ListGrowth;
  }
  // The question id is the first MAC id plus the entry's index. The returned pointer holds only
  // until the list next grows, so callers use it at once.
  mMacList[mMacCount] = {HiiStoreString(mHiiHandle, 0, Text), EFI_QUESTION_ID(QUESTION_MAC_FIRST + mMacCount)};
  return &mMacList[mMacCount++];
}

// String ids mean something only within their own package list, so a text from another driver has
// to be copied before this form can show it.
EFI_STRING_ID CopyString(EFI_HII_HANDLE From, EFI_STRING_ID Id) {
  CHAR16 *Text = HiiLookupString(From, Id, nullptr);
  if (Text == nullptr) {
    return STR_DM_MISSING_STRING;
  }
  const EFI_STRING_ID Copy = HiiStoreString(mHiiHandle, 0, Text);
  PoolFree(Text);
  return Copy;
}

EFI_DEVICE_PATH_PROTOCOL *DriverPath(EFI_HII_HANDLE HiiHandle) {
  ASSERT_NOT_NULL(HiiHandle);
  EFI_HANDLE Driver = nullptr;
  return EFI_ERROR(gHiiDatabase->GetPackageListHandle(gHiiDatabase, HiiHandle, &Driver)) ? nullptr
                                                                                         : GetHandleDevicePath(Driver);
}

// A missing path or a failed conversion gives 0, meaning no string.
EFI_STRING_ID DriverPathString(EFI_DEVICE_PATH_PROTOCOL *Path) {
  CHAR16 *Text = Path != nullptr ? FormatDevicePathText(Path, FALSE, TRUE) : nullptr;
  const EFI_STRING_ID Id = Text != nullptr ? HiiStoreString(mHiiHandle, 0, Text) : 0;
  if (Text != nullptr) {
    PoolFree(Text);
  }
  return Id;
}

bool HasSetupClass(const UINT8 *FormSet, UINTN Length) {
  // A form set opcode has a 2-byte header, a 16-byte GUID, title and help ids of 2 bytes each and
  // a flags byte at 22, so the class GUIDs begin at 23.
  constexpr UINTN ClassesAt = 23;
  if (Length < ClassesAt) {
    return false;
  }
  const UINTN Room = (Length - ClassesAt) / sizeof(EFI_GUID);
  // The low two flag bits give the number of classes, limited to those that fit the opcode. With a
  // length of 39 there is room for one, even if the flags say 3.
  const UINTN Count = (FormSet[22] & 3) < Room ? (FormSet[22] & 3) : Room;
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (CompareMem(FormSet + ClassesAt + Index * sizeof(EFI_GUID), &gPlatformSetupClassGuid, sizeof(EFI_GUID)) == 0) {
      return true;
    }
  }
  return false;
}

// One form set of the setup class on the form being built.
void ListFormSet(EFI_FORM_ID FormId, VOID *OpCodes, EFI_HII_HANDLE Owner, UINTN Position, const UINT8 *FormSet,
                 bool *NetworkListed) {
  EFI_DEVICE_PATH_PROTOCOL *Path = DriverPath(Owner);
  CHAR16 *Mac = Path != nullptr ? MacText(Path) : nullptr;
  // On the main form a form set without a MAC is listed directly. One with a MAC is replaced there
  // by a link to the network list, adds its MAC on that list, and is itself shown only on the form
  // of the selected MAC.
  bool Listed = Mac == nullptr ? FormId == DEVICE_MANAGER_FORM_ID : false;
  // The flag lives for one build of the form, so the link appears once however many network form
  // sets follow.
  if (Mac != nullptr && FormId == DEVICE_MANAGER_FORM_ID && !*NetworkListed) {
    *NetworkListed = true;
    HiiAppendRefOpCode(OpCodes, NETWORK_DEVICE_LIST_FORM_ID, STR_NETWORK_DEVICE_LIST, STR_NETWORK_DEVICE_LIST_HELP,
                       EFI_IFR_FLAG_CALLBACK, QUESTION_NETWORK_DEVICE_LIST);
  } else if (Mac != nullptr && FormId == NETWORK_DEVICE_LIST_FORM_ID) {
    if (const MacEntry *Added = AddMac(Mac); Added != nullptr) {
      HiiAppendRefOpCode(OpCodes, NETWORK_DEVICE_FORM_ID, Added->PromptId, STR_NETWORK_DEVICE_HELP,
                         EFI_IFR_FLAG_CALLBACK, Added->QuestionId);
    }
  } else if (Mac != nullptr && FormId == NETWORK_DEVICE_FORM_ID) {
    Listed = mSelectedMac != nullptr && StrCompare(Mac, mSelectedMac) == 0;
  }
  if (Listed) {
    EFI_GUID Guid;
    // Copied out because the opcode bytes need not be aligned for a GUID.
    CopyMem(&Guid, FormSet + 2, sizeof(Guid));
    // The link leads into another driver's form set, so it names the GUID together with the
    // driver's device path. Title and help ids are read from offsets 18 and 20.
    HiiAppendRefExOpCode(OpCodes, CopyString(Owner, UnalignedRead16(FormSet + 18)),
                         CopyString(Owner, UnalignedRead16(FormSet + 20)),
                         EFI_QUESTION_ID(QUESTION_FORM_SET_FIRST + Position), &Guid, DriverPathString(Path));
  }
  if (Mac != nullptr) {
    PoolFree(Mac);
  }
}

void BuildDeviceManagerForm(EFI_FORM_ID FormId) {
  if (FormId == NETWORK_DEVICE_LIST_FORM_ID) {
    // The list starts over on each build, or every MAC would count as already listed and get no
    // line. The allocated room is kept for reuse.
    mMacCount = 0;
  } else if (FormId == NETWORK_DEVICE_FORM_ID) {
    CHAR16 *Title = AppendFormattedString(nullptr, u"Network Device %s", mSelectedMac != nullptr ? mSelectedMac : u"");
    if (Title != nullptr) {
      // Replaces the text of an existing string id, so the form's title changes without touching
      // the form.
      HiiStoreString(mHiiHandle, STR_FORM_NETWORK_DEVICE_TITLE, Title);
      PoolFree(Title);
    }
  }
  // The start label is derived from the form id, so each form needs a label numbered its id plus
  // 0x100.
  VOID *Start = HiiLabelledOpCodeHandle(UINT16(FormId + 0x100));
  VOID *End = HiiLabelledOpCodeHandle(DEVICE_MANAGER_LABEL_END);
  EFI_HII_HANDLE *Handles = HiiListPackageListHandles();
  ASSERT_TEXT(Handles != nullptr, "HiiHandles != ((void *) 0)");
  bool NetworkListed = false;
  // The handle array ends with a null entry.
  for (UINTN Position = 0; Handles != nullptr && Handles[Position] != nullptr; ++Position) {
    EFI_IFR_FORM_SET *FormSets = nullptr;
    UINTN Size = 0;
    if (EFI_ERROR(HiiListFormSetOpCodes(Handles[Position], &FormSets, &Size))) {
      if (FormSets != nullptr) {
        PoolFree(FormSets);
      }
      continue;
    }
    const auto *Bytes = reinterpret_cast<const UINT8 *>(FormSets);
    // Walks the opcodes by their own lengths. The top bit of the length byte is the scope flag and
    // is masked off: 0xA7 means 39 bytes. A length below 2 stops the walk, which would otherwise
    // never advance.
    for (UINTN Offset = 0, Length; Offset + 2 <= Size && (Length = Bytes[Offset + 1] & 0x7F) >= 2; Offset += Length) {
      if (HasSetupClass(Bytes + Offset, Length)) {
        ListFormSet(FormId, Start, Handles[Position], Position, Bytes + Offset, &NetworkListed);
      }
    }
    PoolFree(FormSets);
  }
  HiiUpdateFormAtLabels(mHiiHandle, &gDeviceManagerFormSetGuid, FormId, Start, End);
  HiiOpCodeHandleFree(Start);
  HiiOpCodeHandleFree(End);
  if (Handles != nullptr) {
    PoolFree(Handles);
  }
}

EFI_STATUS EFIAPI Callback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                           IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  // The changing action comes before the browser moves to the linked form, which leaves time to
  // fill that form first.
  if (Action != EFI_BROWSER_ACTION_CHANGING) {
    return EFI_UNSUPPORTED;
  }
  if (Value == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (QuestionId >= QUESTION_MAC_FIRST && QuestionId <= QUESTION_MAC_LAST) {
    for (UINTN Index = 0; Index < mMacCount; ++Index) {
      if (mMacList[Index].QuestionId == QuestionId) {
        if (mSelectedMac != nullptr) {
          PoolFree(mSelectedMac);
        }
        // Takes a copy of the text, so the selection outlives a rebuild of the MAC list.
        mSelectedMac = HiiLookupString(mHiiHandle, mMacList[Index].PromptId, nullptr);
      }
    }
    // Has to follow the selection above, as both the title and the form sets listed depend on it.
    BuildDeviceManagerForm(NETWORK_DEVICE_FORM_ID);
  } else if (QuestionId == QUESTION_NETWORK_DEVICE_LIST) {
    BuildDeviceManagerForm(NETWORK_DEVICE_LIST_FORM_ID);
  }
  return EFI_SUCCESS;
}

constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mConfigAccess = {FrontPageExtractConfig, FrontPageRouteConfig, Callback};

}  // namespace

EFI_STATUS EFIAPI DeviceManagerUiLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                                             &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mHiiHandle = HiiPublishPackageList(&gDeviceManagerFormSetGuid, mDriverHandle, DeviceManagerStrings(),
                                     DeviceManagerForms(), static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(mHiiHandle != nullptr, "gDeviceManagerPrivate.HiiHandle != ((void *) 0)");
  if (mHiiHandle == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Only the main form is built here, and only this once; the two network forms are built when the
  // user enters them.
  BuildDeviceManagerForm(DEVICE_MANAGER_FORM_ID);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DeviceManagerUiLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                               &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mDriverHandle = nullptr;
  if (mHiiHandle != nullptr) {
    HiiUnpublishPackageList(mHiiHandle);
    mHiiHandle = nullptr;
  }
  if (mMacList != nullptr) {
    PoolFree(mMacList);
    mMacList = nullptr;
  }
  if (mSelectedMac != nullptr) {
    PoolFree(mSelectedMac);
    mSelectedMac = nullptr;
  }
  // Cleared along with the list, so that a capacity never stands for memory already freed.
  mMacCount = mMacCapacity = 0;
  return EFI_SUCCESS;
}
