// The form sets a page lists by class: each as an extended reference with its title and help copied into the
// page's own package and the text of its driver's device path, which the browser finds the form set by.
#include <Library/MenudeckPageLib.h>

#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/HiiLib.h>
#include <Library/HiiOpCodeLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

namespace {

// A copy of a string of another package list in the page, or of the page's Missing string.
EFI_STRING_ID CopyString(EFI_HII_HANDLE Page, EFI_HII_HANDLE From, EFI_STRING_ID Id, EFI_STRING_ID Missing) {
  CHAR16 *Text = HiiLookupString(From, Id, nullptr);
  if (Text == nullptr) {
    Text = HiiLookupString(Page, Missing, nullptr);
  }
  const EFI_STRING_ID Copy = Text != nullptr ? HiiStoreString(Page, 0, Text) : 0;
  if (Text != nullptr) {
    PoolFree(Text);
  }
  return Copy;
}

// The text of the device path of the driver that owns a package list, as a new string of the page; 0 for none.
EFI_STRING_ID DriverPathString(EFI_HII_HANDLE Page, EFI_HII_HANDLE Owner) {
  EFI_HANDLE Driver = nullptr;
  if (EFI_ERROR(gHiiDatabase->GetPackageListHandle(gHiiDatabase, Owner, &Driver))) {
    return 0;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Driver);
  CHAR16 *Text = Path != nullptr ? FormatDevicePathText(Path, FALSE, TRUE) : nullptr;
  const EFI_STRING_ID Id = Text != nullptr ? HiiStoreString(Page, 0, Text) : 0;
  if (Text != nullptr) {
    PoolFree(Text);
  }
  return Id;
}

}  // namespace

VOID MenudeckAppendListedFormSets(EFI_HII_HANDLE Page, VOID *OpCodes, CONST EFI_GUID *ClassGuid, EFI_STRING_ID Missing,
                                  EFI_QUESTION_ID FirstQuestion, EFI_STRING_ID Blank) {
  EFI_HII_HANDLE *Handles = HiiListPackageListHandles();
  ASSERT_TEXT(Handles != nullptr, "HiiHandles != ((void *) 0)");
  UINTN Listed = 0;
  for (EFI_HII_HANDLE *Handle = Handles; Handle != nullptr && *Handle != nullptr; ++Handle) {
    EFI_STRING_ID Title = 0;
    EFI_STRING_ID Help = 0;
    EFI_GUID FormSet{};
    if (!HiiFindFormSetByClass(*Handle, ClassGuid, &Title, &Help, &FormSet)) {
      continue;
    }
    const EFI_QUESTION_ID Question = FirstQuestion == 0 ? 0 : EFI_QUESTION_ID(FirstQuestion + Listed);
    HiiAppendRefExOpCode(OpCodes, CopyString(Page, *Handle, Title, Missing), CopyString(Page, *Handle, Help, Missing),
                         Question, &FormSet, DriverPathString(Page, *Handle));
    ++Listed;
  }
  HiiAppendSubtitleOpCode(OpCodes, Blank, 0);
  if (Handles != nullptr) {
    PoolFree(Handles);
  }
}
