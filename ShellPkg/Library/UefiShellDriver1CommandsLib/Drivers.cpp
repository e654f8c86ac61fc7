/*
 * Lists the drivers in the system as a table or, with -sfo, as comma-separated lines.
 * Driver1RunListing is given the flags and ShowDrivers, which looks up the line format once,
 * prints the heading and has ShowDriver print a line for each handle with a driver binding.
 * ShowDriver takes version, counts and capabilities from GatherFacts and adds the names. Image
 * names and paths are pool texts, held by a ShellPoolGuard until the line is printed.
 */
#include <Internal/ShellPool.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/HiiLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/DriverConfiguration.h>
#include <Protocol/LoadedImage.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kDriversFlags[] = {
    {u"-sfo", ShellFlagPlain}, {u"-l", ShellFlagValue}, {nullptr, ShellFlagPlain}};
// Must agree with the %-35s in STR_DRIVERS_LINE; a longer name would push the image name out of
// its column.
constexpr UINTN kNameColumn = 35;

struct DriverFacts {
  UINT32 Version;
  UINTN Controllers;
  UINTN Children;
  BOOLEAN Configuration;
  BOOLEAN Diagnostics;
};

// The controllers the driver manages and the children it made under them, until a child count fails.
VOID CountManaged(EFI_HANDLE Driver, DriverFacts *Facts) {
  // The walk's result becomes the controller count, while the callback adds up the children: two
  // controllers with 3 and 1 children give Controllers 2 and Children 4.
  Facts->Controllers = Driver1ForEachMatch(
      Driver, nullptr, HandleRelationController | HandleRelationDevice, [Driver, Facts](EFI_HANDLE Controller) {
        UINTN Children = 0;
        if (EFI_ERROR(HandleParsingMatchRelations(Driver, Controller, HandleRelationChild | HandleRelationDevice,
                                                  &Children, nullptr))) {
          return FALSE;
        }
        Facts->Children += Children;
        return TRUE;
      });
}

DriverFacts GatherFacts(EFI_HANDLE Driver) {
  // The version stays 0xFFFFFFFF, shown as ffffffff, if the driver binding cannot be opened.
  DriverFacts Facts = {0xFFFFFFFF, 0, 0, FALSE, FALSE};
  EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
  // An open with GET_PROTOCOL needs no matching CloseProtocol.
  if (!EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiDriverBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding),
                                   gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    Facts.Version = Binding->Version;
  }
  CountManaged(Driver, &Facts);
  Facts.Configuration = Driver1HandleHas(Driver, &gEfiDriverConfigurationProtocolGuid);
  Facts.Diagnostics = Driver1OffersDiagnostics(Driver);
  return Facts;
}

EFI_LOADED_IMAGE_PROTOCOL *LoadedImageOf(EFI_HANDLE Handle) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Image), gImageHandle,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return Image;
}

// The shell's file path of the driver's image (its device's path and its file path joined), as a pool text.
CHAR16 *DriversImageFilePath(EFI_HANDLE Driver) {
  EFI_LOADED_IMAGE_PROTOCOL *Image = LoadedImageOf(Driver);
  if (Image == nullptr) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Device = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Image->DeviceHandle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Device),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Whole = AppendDevicePath(Device, Image->FilePath);
  // The joined path is a new allocation; the guard frees it after the return expression below has
  // finished reading it.
  ShellPoolGuard Guard{Whole};
  if (Whole == nullptr) {
    return nullptr;
  }
  CHAR16 *Path = gShellProtocolInstance->GetFilePathFromDevicePath(Whole);
  return Path != nullptr ? Path : FormatDevicePathText(Whole, TRUE, TRUE);
}

// The name of the driver's image: its firmware file's user-interface name, else its file path's text.
CHAR16 *DriversImageName(EFI_HANDLE Driver) {
  EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiDriverBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding), nullptr,
                                  nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  // The image comes from the binding, since a driver binding may sit on another handle than the
  // image that installed it.
  EFI_LOADED_IMAGE_PROTOCOL *Image = LoadedImageOf(Binding->ImageHandle);
  if (Image == nullptr || Image->FilePath == nullptr) {
    return nullptr;
  }
  // The first node that yields a name wins; a driver loaded from a disk file typically has no such
  // node and falls through to the path text.
  for (CONST EFI_DEVICE_PATH_PROTOCOL *Node = Image->FilePath; !IsDevicePathEnd(Node);
       Node = DevicePathNextNode(Node)) {
    if (CHAR16 *Name = HandleParsingVolumeFileName(Node, Image->DeviceHandle)) {
      return Name;
    }
  }
  return FormatDevicePathText(Image->FilePath, TRUE, TRUE);
}

// A count as the table shows it: decimal, "-" for none.
VOID CountText(UINTN Count, CHAR16 (&Text)[24]) {
  if (Count == 0) {
    StrCopyS(Text, 24, u"-");
  } else {
    // The size here is in bytes, 48, whereas StrCopyS above takes the 24 characters.
    UnicodeFormat(Text, sizeof(Text), u"%d", Count);
  }
}

// Children are tested first because a bus driver also manages controllers: 1 controller with 4
// children gives B, 1 with none gives D, and no controller gives ?.
CHAR16 TypeLetter(CONST DriverFacts &Facts) {
  return Facts.Children != 0 ? u'B' : Facts.Controllers != 0 ? u'D' : u'?';
}

VOID ShowDriver(EFI_HANDLE Driver, CONST CHAR16 *Format, BOOLEAN Sfo, CONST CHAR8 *Language) {
  const DriverFacts Facts = GatherFacts(Driver);
  CONST CHAR16 *Name = HandleParsingDriverName(Driver, Language);
  const UINTN Number = HandleParsingIndexOfHandle(Driver);
  if (Sfo) {
    CHAR16 *Path = DriversImageFilePath(Driver);
    ShellPoolGuard Guard{Path};
    // The arguments must follow STR_DRIVERS_SFO_LINE, which takes the counts as numbers;
    // STR_DRIVERS_LINE below takes them as texts.
    ShellPrintAt(-1, -1, Format, Number, Facts.Version, TypeLetter(Facts), Facts.Configuration ? u'Y' : u'N',
                 Facts.Diagnostics ? u'Y' : u'N', Facts.Controllers, Facts.Children, Name,
                 Path != nullptr ? Path : u"");
    return;
  }
  CHAR16 *ImageName = DriversImageName(Driver);
  ShellPoolGuard Guard{ImageName};
  CHAR16 Controllers[24];
  CHAR16 Children[24];
  CountText(Facts.Controllers, Controllers);
  CountText(Facts.Children, Children);
  CHAR16 Shortened[kNameColumn + 1] = {};
  if (Name != nullptr) {
    // A name of 40 characters keeps its first 35, and the extra place holds the terminator.
    StrnCopyS(Shortened, kNameColumn + 1, Name, kNameColumn);
  }
  ShellPrintAt(-1, -1, Format, Number, Facts.Version, TypeLetter(Facts), Facts.Configuration ? u'X' : u'-',
               Facts.Diagnostics ? u'X' : u'-', Controllers, Children, Name != nullptr ? Shortened : nullptr,
               ImageName != nullptr ? ImageName : u"");
}

SHELL_STATUS ShowDrivers(BOOLEAN Sfo, CONST CHAR8 *Language) {
  CHAR16 *Format = HiiLookupString(gShellDriver1HiiHandle, Sfo ? STR_DRIVERS_SFO_LINE : STR_DRIVERS_LINE, Language);
  ShellPoolGuard FormatGuard{Format};
  if (Format == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  if (Sfo) {
    ShellPrintHiiAt(-1, -1, Language, STR_GEN_SFO_HEADER, gShellDriver1HiiHandle, u"drivers");
  } else {
    ShellPrintHiiAt(-1, -1, Language, STR_DRIVERS_HEADER, gShellDriver1HiiHandle);
  }
  return Driver1ForEachHandle(&gEfiDriverBindingProtocolGuid, [Format, Sfo, Language](EFI_HANDLE Driver) {
    ShowDriver(Driver, Format, Sfo, Language);
  });
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDrivers(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1RunListing(u"drivers", kDriversFlags, ShowDrivers);
}
