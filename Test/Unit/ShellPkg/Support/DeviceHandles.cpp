/*
 * Puts handles into the protocol database behind gBS, each starting with a device path parsed from
 * text and followed by a list of protocols. The public helpers differ only in that list and all
 * end in Install, which takes its path from Path so that it is freed with this object. Interfaces
 * are installed by address and live in members, so the handles must not be used once this object
 * is gone.
 */
#include "DeviceHandles.h"

#include <gtest/gtest.h>

#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

EFI_STATUS EFIAPI NoVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *, EFI_FILE_PROTOCOL **) { return EFI_UNSUPPORTED; }

}  // namespace

DeviceHandles::DeviceHandles() {
  SilentFileSystem.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  SilentFileSystem.OpenVolume = NoVolume;
}

DeviceHandles::~DeviceHandles() {
  for (EFI_DEVICE_PATH_PROTOCOL *Path : Paths) {
    PoolFree(Path);
  }
}

EFI_DEVICE_PATH_PROTOCOL *DeviceHandles::Path(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = TextToDevicePath(Text.c_str());
  EXPECT_NE(Path, nullptr) << std::string(Text.begin(), Text.end());
  Paths.push_back(Path);
  return Path;
}

EFI_HANDLE DeviceHandles::Install(const std::u16string &Text,
                                  const std::vector<std::pair<EFI_GUID *, void *>> &Protocols) {
  // Null makes the first install create a handle and store it here; the later ones then add to the
  // same handle. An empty Protocols leaves the device path alone on it.
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, Path(Text)),
            EFI_SUCCESS);
  for (const auto &[Guid, Interface] : Protocols) {
    EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface), EFI_SUCCESS);
  }
  return Handle;
}

EFI_HANDLE DeviceHandles::BlockDevice(const std::u16string &Text) {
  return Install(Text, {{&gEfiBlockIoProtocolGuid, &BlockIo}});
}

EFI_HANDLE DeviceHandles::FileSystem(const std::u16string &Text, bool WithBlockIo) {
  std::vector<std::pair<EFI_GUID *, void *>> Protocols = {{&gEfiSimpleFileSystemProtocolGuid, &SilentFileSystem}};
  if (WithBlockIo) {
    Protocols.emplace_back(&gEfiBlockIoProtocolGuid, &BlockIo);
  }
  return Install(Text, Protocols);
}

EFI_HANDLE DeviceHandles::Volume(const std::u16string &Text, const std::string &Directory) {
  std::string Error;
  Volumes.push_back(hostfw::storage::DirectoryVolume::Open(Directory, Error));
  EXPECT_NE(Volumes.back(), nullptr) << Error;
  // FileSystems is declared after Volumes and so destroyed first, which keeps each volume alive as
  // long as the file system built on it.
  FileSystems.push_back(std::make_unique<hostfw::storage::FileSystem>(*Volumes.back(), gBS));
  return Install(Text, {{&gEfiSimpleFileSystemProtocolGuid, FileSystems.back()->protocol()}});
}

std::u16string DeviceHandles::Text(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  CHAR16 *Text = FormatDevicePathText(Path, FALSE, FALSE);
  if (Text == nullptr) {
    return u"(none)";
  }
  // The formatted text is pool memory, so it is copied before it is freed.
  std::u16string Result = Text;
  PoolFree(Text);
  return Result;
}
