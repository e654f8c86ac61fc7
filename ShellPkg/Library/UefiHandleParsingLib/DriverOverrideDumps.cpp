// What a bus's driver override shows: the drivers it prefers for the controller, in its order, by number and file.
#include <Internal/ShellPool.h>
#include <Library/DevicePathTextLib.h>
#include <Protocol/BusSpecificDriverOverride.h>
#include <Protocol/LoadedImage.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// The number of loaded images: a list of distinct drivers is no longer, so a bus that repeats its list for ever
// is not followed for ever.
UINTN ImageCount() {
  EFI_HANDLE *Images = HandleParsingHandlesWithProtocol(&gEfiLoadedImageProtocolGuid);
  ShellPoolGuard ImagesGuard{Images};
  UINTN Count = 0;
  while (Images != nullptr && Images[Count] != nullptr) {
    ++Count;
  }
  return Count;
}

}  // namespace

CHAR16 *EFIAPI BusSpecificDriverOverrideProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Override = static_cast<EFI_BUS_SPECIFIC_DRIVER_OVERRIDE_PROTOCOL *>(
      DumpedInterface(TheHandle, &gEfiBusSpecificDriverOverrideProtocolGuid));
  if (!Verbose || Override == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  CHAR16 *Text = nullptr;
  EFI_HANDLE Driver = nullptr;
  for (UINTN Left = ImageCount(); Left != 0 && !EFI_ERROR(Override->GetDriver(Override, &Driver)); --Left) {
    auto *Image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(
        Driver != nullptr ? DumpedInterface(Driver, &gEfiLoadedImageProtocolGuid) : nullptr);
    if (Image == nullptr) {
      break;
    }
    CHAR16 *File = Image->FilePath != nullptr ? FormatDevicePathText(Image->FilePath, TRUE, TRUE) : nullptr;
    ShellPoolGuard FileGuard{File};
    Text = DumpAppend(Text, STR_OVERRIDE_DRIVER, HandleParsingIndexOfHandle(Driver), File != nullptr ? File : u"");
    if (Text == nullptr) {
      return nullptr;
    }
  }
  return Text;
}
