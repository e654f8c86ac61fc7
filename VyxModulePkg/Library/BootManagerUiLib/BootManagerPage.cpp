// The boot manager page: built from BootOrder each time the form opens, and starting the option the user picks.
#include <Library/BootManagerUiLib.h>

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/MenudeckPageLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/FormBrowserExtension.h>
#include <Protocol/HiiConfigAccess.h>
#include <Uefi/UefiLoadOption.h>

#include "BootManagerPageData.h"

namespace {

// An option with this attribute bit set gets no line on the page, though it keeps its place in
// BootOrder and in the numbering.
constexpr UINT32 LoadOptionHidden = 0x00000008;
// The last index of LegacyGroupNames rather than a count. 0 to 6 are known types, 7 gathers the
// rest, and LegacyTypes + 1 stands for no legacy group in BuildPage.
constexpr UINTN LegacyTypes = 7;
constexpr const CHAR16 *LegacyGroupNames[] = {
    u"Legacy BEV",    u"Legacy Floppy", u"Legacy Hard Drive",       u"Legacy CD ROM",
    u"Legacy PCMCIA", u"Legacy USB",    u"Legacy Embedded Network", u"Legacy Unknown Device"};
constexpr EFI_GUID kBootManagerPageVendor = {
    0x1dddbe15, 0x481d, 0x4d2b, {0x82, 0x77, 0xb1, 0x91, 0xea, 0xf6, 0x65, 0x25}};

constinit HII_VENDOR_DEVICE_PATH mVendorPath = HiiVendorDevicePath(kBootManagerPageVendor);
constinit EFI_HANDLE mDriverHandle = nullptr;
constinit EFI_HII_HANDLE mHiiHandle = nullptr;
// Filled once by the constructor and read by BootPosition, which switches the console to the boot
// mode and back.
constinit CONSOLE_MODE_RECORD mConsoleMode = {};

// The size check guarantees that the two type bytes behind the four-byte node header exist, so
// LegacyType may be called only after this returned true.
bool IsLegacy(const LOAD_OPTION_RECORD &Option) {
  return DevicePathType(Option.FilePath) == BBS_DEVICE_PATH && DevicePathSubType(Option.FilePath) == BBS_BBS_DP &&
         DevicePathNodeSize(Option.FilePath) >= 6;
}

// The low four bits pick the group name: 0x02 gives 2, the hard drives, 0x80 gives 0, the BEV
// entries, and 0x0F is out of range and becomes 7, the unknown devices.
UINTN LegacyType(const LOAD_OPTION_RECORD &Option) {
  const UINTN Type = UnalignedRead16(reinterpret_cast<const UINT8 *>(Option.FilePath) + 4) & 0xF;
  return Type < LegacyTypes ? Type : LegacyTypes;
}

// Options of one legacy device type end up next to each other in BootOrder, behind the first of them.
void GroupLegacyOptions() {
  UINT16 *Order = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(u"BootOrder", reinterpret_cast<VOID **>(&Order), &Size);
  if (Order == nullptr) {
    return;
  }
  const UINTN Count = Size / sizeof(UINT16);
  UINTN Group[LegacyTypes + 1] = {};  // the position behind the last of each type, 0 for none yet
  for (UINTN Index = 0; Index < Count; ++Index) {
    // The literal's size counts its terminator, so there is room for nine characters.
    // UnicodeFormat is given the buffer's size in bytes, not in characters.
    CHAR16 Name[sizeof("Boot####")];
    UnicodeFormat(Name, sizeof(Name), u"Boot%04x", Order[Index]);
    LOAD_OPTION_RECORD Option;
    // An entry whose variable cannot be read stays in the order; it is just never moved next to a
    // group.
    if (EFI_ERROR(ReadLoadOptionVariable(Name, &gEfiGlobalVariableGuid, &Option))) {
      continue;
    }
    if (IsLegacy(Option)) {
      DEBUG_MSG(DebugLevelInfo, "[Kestrune] ==== Find Legacy Boot Option  0x%x! ==== \n", Index);
      const UINTN Type = LegacyType(Option);
      if (Group[Type] == 0) {
        Group[Type] = Index + 1;
      } else {
        // The entry is lifted out, those between the group's end and its old place shift one place
        // back, and it lands in the gap. With hard drive A, other B, hard drive C, the group ends
        // at 1, so C goes to 1 and the order becomes A, C, B.
        const UINT16 Moved = Order[Index];
        const UINTN To = Group[Type];
        CopyMem(&Order[To + 1], &Order[To], (Index - To) * sizeof(UINT16));
        Order[To] = Moved;
        // Groups ending at or behind the insertion point, the grown one included, now end one
        // further back. In the example above the hard drive end goes from 1 to 2. Zero must stay
        // zero, since it marks a type not yet seen.
        for (UINTN &Position : Group) {
          Position += Position >= To && Position != 0 ? 1 : 0;
        }
      }
    }
    ReleaseLoadOption(&Option);
  }
  // Entries were only rearranged, so the size read at the start is still the right one to write.
  gRT->SetVariable(const_cast<CHAR16 *>(u"BootOrder"), &gEfiGlobalVariableGuid,
                   EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, Size,
                   Order);
  PoolFree(Order);
}

// Returns 0 when no help text could be formed. A path that has no text still gets the bare prefix.
EFI_STRING_ID PathHelp(EFI_DEVICE_PATH_PROTOCOL *Path) {
  CHAR16 *Text = FormatDevicePathText(Path, FALSE, TRUE);
  CHAR16 *Help = AppendFormattedString(nullptr, u"Device Path : %s", Text != nullptr ? Text : u"");
  const EFI_STRING_ID Id = Help != nullptr ? HiiStoreString(mHiiHandle, 0, Help) : 0;
  if (Text != nullptr) {
    PoolFree(Text);
  }
  if (Help != nullptr) {
    PoolFree(Help);
  }
  return Id;
}

void BuildPage() {
  // Syncing and grouping both come before the read, so that the positions used as question ids
  // below are those of the order that BootPosition reads later.
  SyncAutoBootOptions();
  GroupLegacyOptions();
  UINTN Count = 0;
  LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
  VOID *Start = HiiLabelledOpCodeHandle(BOOT_MANAGER_LABEL_START);
  VOID *End = HiiLabelledOpCodeHandle(BOOT_MANAGER_LABEL_END);
  UINTN OpenGroup = LegacyTypes + 1;  // none
  for (UINTN Index = 0; Index < Count; ++Index) {
    const LOAD_OPTION_RECORD &Option = Options[Index];
    // Skipped options still use up an index. If option 0 is hidden, the first line shown has id 2,
    // and BootPosition still finds option 1.
    if ((Option.Attributes & LOAD_OPTION_ACTIVE) == 0 || (Option.Attributes & LoadOptionHidden) != 0) {
      continue;
    }
    const UINTN Group = IsLegacy(Option) ? LegacyType(Option) : LegacyTypes + 1;
    // A legacy subtitle opens a scope that must be closed before the next group starts. For the
    // groups none, floppy, floppy, hard drive, the end opcode comes before the hard drive
    // subtitle, and the check behind the loop closes the last one.
    if (Group != OpenGroup) {
      if (OpenGroup <= LegacyTypes) {
        HiiAppendEndOpCode(Start);
      }
      if (Group <= LegacyTypes) {
        HiiAppendSubtitleOpCode(Start, HiiStoreString(mHiiHandle, 0, const_cast<CHAR16 *>(LegacyGroupNames[Group])), 1);
      }
      OpenGroup = Group;
    }
    ASSERT_TEXT(Option.Description != nullptr, "BootOption[Index].Description != ((void *) 0)");
    const EFI_STRING_ID Prompt = HiiStoreString(mHiiHandle, 0, Option.Description);
    // Ids are positions plus one because 0 is not a valid question id; Callback takes the one off
    // again.
    HiiAppendActionOpCode(Start, EFI_QUESTION_ID(Index + 1), Prompt, PathHelp(Option.FilePath));
  }
  if (OpenGroup <= LegacyTypes) {
    HiiAppendEndOpCode(Start);
  }
  HiiUpdateFormAtLabels(mHiiHandle, &gBootManagerFormSetGuid, BOOT_MANAGER_FORM_ID, Start, End);
  HiiOpCodeHandleFree(Start);
  HiiOpCodeHandleFree(End);
  if (Options != nullptr) {
    ReleaseLoadOptionArray(Options, Count);
  }
}

// The key is read after the wait so that it does not stay queued and act on the page that comes
// back.
void WaitForKey() {
  UINTN Index = 0;
  gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &Index);
  EFI_INPUT_KEY Key{};
  gST->ConIn->ReadKeyStroke(gST->ConIn, &Key);
}

// Boots the option at Position of BootOrder; an id the list no longer has (it changed since the page was
// built) is ignored.
void BootPosition(UINTN Position) {
  // The page keeps only positions, so the options are read afresh here, without syncing or
  // regrouping, which could renumber them.
  UINTN Count = 0;
  LOAD_OPTION_RECORD *Options = ReadAllBootOptions(&Count);
  gST->ConOut->SetAttribute(gST->ConOut, EFI_LIGHTGRAY | EFI_BACKGROUND_BLACK);
  gST->ConOut->ClearScreen(gST->ConOut);
  // A pending reset takes place before anything is booted; in that case the call does not come
  // back.
  ResetIfTheBrowserNeedsIt();
  if (Position < Count) {
    // The option runs in the console mode found at start. Control returns here if it fails or
    // exits, and the setup mode is then restored before anything is printed.
    SetConsoleMode(&mConsoleMode, FALSE);
    BootLoadOption(&Options[Position]);
    SetConsoleMode(&mConsoleMode, TRUE);
    // Only a failure waits for a key; an option that ended well leads straight back to the page.
    if (EFI_ERROR(Options[Position].Status)) {
      CHAR16 *Text = HiiLookupString(mHiiHandle, STR_ANY_KEY_CONTINUE, nullptr);
      if (Text != nullptr) {
        gST->ConOut->OutputString(gST->ConOut, Text);
        PoolFree(Text);
      }
      WaitForKey();
    }
    if (Options[Position].ExitData != nullptr) {
      gBS->FreePool(Options[Position].ExitData);
    }
  }
  if (Options != nullptr) {
    ReleaseLoadOptionArray(Options, Count);
  }
}

EFI_STATUS EFIAPI Callback(IN CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *, IN EFI_BROWSER_ACTION Action,
                           IN EFI_QUESTION_ID QuestionId, IN UINT8, IN OUT EFI_IFR_TYPE_VALUE *Value,
                           OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (Action == EFI_BROWSER_ACTION_FORM_OPEN) {
    // Only the suppressed question rebuilds the list. Other questions opened with the form are
    // acknowledged without work, so the list is not built once per question.
    if (QuestionId == BOOT_MANAGER_OPEN_QUESTION) {
      BuildPage();
    }
    return EFI_SUCCESS;
  }
  if (Action != EFI_BROWSER_ACTION_CHANGED) {
    return EFI_UNSUPPORTED;
  }
  if (Value == nullptr || ActionRequest == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Id 0 is excluded because subtracting one from it would wrap to a huge position.
  if (QuestionId != 0 && QuestionId != BOOT_MANAGER_OPEN_QUESTION) {
    BootPosition(UINTN(QuestionId) - 1);
  }
  return EFI_SUCCESS;
}

constinit EFI_HII_CONFIG_ACCESS_PROTOCOL mConfigAccess = {FrontPageExtractConfig, FrontPageRouteConfig, Callback};

}  // namespace

EFI_STATUS EFIAPI BootManagerUiLibConstructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  // The null handle makes the firmware create a new one, which the package list is then published
  // on, so this has to come first.
  EFI_STATUS Status = gBS->InstallMultipleProtocolInterfaces(&mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                                             &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mHiiHandle = HiiPublishPackageList(&gBootManagerFormSetGuid, mDriverHandle, BootManagerPageStrings(),
                                     BootManagerPageForms(), static_cast<const UINT8 *>(nullptr));
  ASSERT_TEXT(mHiiHandle != nullptr, "gBootManagerPrivate.HiiHandle != ((void *) 0)");
  // Must run before the first boot from the page, as BootPosition relies on the recorded modes.
  CaptureConsoleMode(&mConsoleMode);
  if (mHiiHandle == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Built now as well as when the form opens, for a browser that reads the form only before it opens it.
  BuildPage();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BootManagerUiLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  // The interfaces have to be the same pairs that the constructor installed, or the uninstall
  // fails.
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(mDriverHandle, &gEfiDevicePathProtocolGuid, &mVendorPath,
                                               &gEfiHiiConfigAccessProtocolGuid, &mConfigAccess, nullptr);
  ASSERT_EFI_ERROR(Status);
  mDriverHandle = nullptr;
  if (mHiiHandle != nullptr) {
    HiiUnpublishPackageList(mHiiHandle);
    mHiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}
