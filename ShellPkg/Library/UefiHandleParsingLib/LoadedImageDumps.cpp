// What a loaded image shows: its name (from its firmware-volume file, else its file path) and, long, its record.
#include <Internal/ShellPool.h>
#include <Library/DevicePathTextLib.h>
#include <Library/PeCoffGetEntryPointLib.h>
#include <Protocol/LoadedImage.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// The name of the image's firmware-volume file when its path starts with one, else NULL.
CHAR16 *VolumeName(const EFI_LOADED_IMAGE_PROTOCOL &Image) {
  return Image.FilePath != nullptr ? HandleParsingVolumeFileName(Image.FilePath, Image.DeviceHandle) : nullptr;
}

CHAR16 *PathText(const EFI_LOADED_IMAGE_PROTOCOL &Image) {
  return Image.FilePath != nullptr ? FormatDevicePathText(Image.FilePath, TRUE, TRUE) : nullptr;
}

CHAR16 *LongForm(const EFI_LOADED_IMAGE_PROTOCOL &Image) {
  // The name, path and type texts stay under guards to the end, since DumpAppend only reads them
  // to build a new string.
  CHAR16 *Name = VolumeName(Image);
  ShellPoolGuard NameGuard{Name};
  CHAR16 *Path = PathText(Image);
  ShellPoolGuard PathGuard{Path};
  CHAR16 *CodeType = ConvertMemoryTypeToText(Image.ImageCodeType);
  ShellPoolGuard CodeGuard{CodeType};
  CHAR16 *DataType = ConvertMemoryTypeToText(Image.ImageDataType);
  ShellPoolGuard DataGuard{DataType};
  // A type without a name, such as 14, gives up the whole long dump, whereas a missing file name
  // or path does not.
  if (CodeType == nullptr || DataType == nullptr) {
    return nullptr;
  }
  CHAR16 *Text = nullptr;
  // Without a name Text stays NULL and DumpAppend starts a fresh string; a name that cannot be
  // formatted ends the dump.
  if (Name != nullptr && (Text = DumpFormat(STR_LOADED_IMAGE_NAME, Name)) == nullptr) {
    return nullptr;
  }
  // PeCoffGetPdbFileName asserts on a null base. Its result points into the loaded image, so it is
  // not freed here.
  const CHAR8 *Pdb = Image.ImageBase != nullptr ? PeCoffGetPdbFileName(Image.ImageBase) : nullptr;
  return DumpAppend(Text, STR_LOADED_IMAGE_INFO, Image.Revision, Image.ParentHandle, Image.SystemTable,
                    Image.DeviceHandle, Path != nullptr ? Path : u"", Pdb != nullptr ? Pdb : "", Image.LoadOptionsSize,
                    Image.LoadOptions, Image.ImageBase, Image.ImageSize, CodeType, DataType, Image.Unload);
}

}  // namespace

CHAR16 *EFIAPI LoadedImageProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Image = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiLoadedImageProtocolGuid));
  if (Image == nullptr) {
    return nullptr;
  }
  if (!Verbose) {
    CHAR16 *Name = VolumeName(*Image);
    // The path is formatted only when the volume gives no name; either string then belongs to the
    // caller.
    return Name != nullptr ? Name : PathText(*Image);
  }
  HandleParsingEnsureHii();
  return LongForm(*Image);
}
