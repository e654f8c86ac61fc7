#include "ShellManParser.h"

#include <Internal/ShellPool.h>
#include <Library/HiiLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/HiiPackageList.h>

#include "ShellProtocolMappings.h"

namespace {

// The handle that a borrowed package list is published under for the time of one search.
struct MAN_HII_DEVICE_PATH {
  VENDOR_DEVICE_PATH Vendor;
  EFI_DEVICE_PATH_PROTOCOL End;
};

constinit MAN_HII_DEVICE_PATH ManHiiDevicePath = {
    {{HARDWARE_DEVICE_PATH, HW_VENDOR_DP, {UINT8(sizeof(VENDOR_DEVICE_PATH)), 0}},
     {0xf62ccd0c, 0x2449, 0x453c, {0x8a, 0xcb, 0x8c, 0xc5, 0x7c, 0xf0, 0x2a, 0x97}}},
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {UINT8(sizeof(EFI_DEVICE_PATH_PROTOCOL)), 0}}};

BOOLEAN EndsWith(CONST CHAR16 *Text, CONST CHAR16 *Tail) {
  const UINTN Length = StrLen(Text);
  const UINTN TailLength = StrLen(Tail);
  return Length >= TailLength && StrCompare(Text + Length - TailLength, Tail) == 0;
}

// The image beside a man file: "x.man" gives "x.efi", "x" gives "x.efi", "x.efi" stays.
CHAR16 *ImageName(CONST CHAR16 *ManFileName) {
  const BOOLEAN Man = EndsWith(ManFileName, u".man");
  CHAR16 *Base = ShellCopyText(ManFileName);
  if (Base == nullptr) {
    return nullptr;
  }
  if (Man) {
    Base[StrLen(Base) - 4] = u'\0';
  }
  ShellGrowingText Name;
  Name.Append(Base);
  Name.Append(Man || !EndsWith(ManFileName, u".efi") ? u".efi" : u"");
  PoolFree(Base);
  return Name.Take();
}

// Tries the strings of the published list in id order until one is Command's page; a missing id ends it.
EFI_STATUS SearchStrings(EFI_HII_HANDLE HiiHandle, CONST CHAR16 *Command, CONST CHAR16 *Sections, CHAR16 **HelpText) {
  for (UINTN Id = 1; Id <= 0xFFFE; ++Id) {
    CHAR16 *Page = HiiLookupString(HiiHandle, EFI_STRING_ID(Id), nullptr);
    if (Page == nullptr) {
      return EFI_NOT_FOUND;
    }
    const EFI_STATUS Status = ManSectionsFromText(Page, Command, Sections, HelpText);
    PoolFree(Page);
    if (!EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_NOT_FOUND;
}

// Publishes the loaded image's package list under a handle of its own, searches it and withdraws both.
EFI_STATUS SearchImage(EFI_HANDLE Image, CONST CHAR16 *Command, CONST CHAR16 *Sections, CHAR16 **HelpText) {
  VOID *List = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Image, &gEfiHiiPackageListProtocolGuid, &List, gImageHandle, nullptr,
                                        EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HANDLE ManDriverHandle = nullptr;
  Status = gBS->InstallProtocolInterface(&ManDriverHandle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                         &ManHiiDevicePath);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HII_HANDLE ManHiiHandle = nullptr;
  Status = gHiiDatabase->NewPackageList(gHiiDatabase, static_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List), ManDriverHandle,
                                        &ManHiiHandle);
  if (!EFI_ERROR(Status)) {
    Status = SearchStrings(ManHiiHandle, Command, Sections, HelpText);
    HiiUnpublishPackageList(ManHiiHandle);
  }
  gBS->UninstallProtocolInterface(ManDriverHandle, &gEfiDevicePathProtocolGuid, &ManHiiDevicePath);
  return Status;
}

}  // namespace

// The answer is the search's: unloading the image afterwards does not turn a missing page into success.
EFI_STATUS ManSectionsFromImage(IN CONST CHAR16 *ManFileName, IN CONST CHAR16 *Command,
                                IN CONST CHAR16 *Sections OPTIONAL, OUT CHAR16 **HelpText) {
  CHAR16 *Name = ImageName(ManFileName);
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Found = ShellLibFindFileInPath(Name);
  PoolFree(Name);
  if (Found == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = ShellGetDevicePathFromFilePath(Found);
  PoolFree(Found);
  if (Path == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status = gBS->LoadImage(FALSE, gImageHandle, Path, nullptr, 0, &Image);
  PoolFree(Path);
  if (!EFI_ERROR(Status)) {
    Status = SearchImage(Image, Command, Sections, HelpText);
  }
  if (Image != nullptr) {
    gBS->UnloadImage(Image);
  }
  return Status;
}
