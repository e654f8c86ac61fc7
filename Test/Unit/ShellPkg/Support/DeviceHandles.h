// Handles of the test's own in the machine's protocol database: a device path given as text, with storage
// protocols on it, as the firmware would install for disks, partitions and volumes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Uefi.h>
#include <Protocol/BlockIo.h>
#include <Protocol/DevicePath.h>
#include <Protocol/SimpleFileSystem.h>

#include "Devices/Storage/DirectoryVolume.h"
#include "Devices/Storage/FileSystem.h"

class DeviceHandles {
 public:
  DeviceHandles();
  ~DeviceHandles();

  // The path parsed from Text; the result lives as long as this object.
  EFI_DEVICE_PATH_PROTOCOL *Path(const std::u16string &Text);
  // A handle with the device path of Text and every interface of Protocols (GUID, interface) on it.
  EFI_HANDLE Install(const std::u16string &Text, const std::vector<std::pair<EFI_GUID *, void *>> &Protocols);
  // A handle with block I/O only.
  EFI_HANDLE BlockDevice(const std::u16string &Text);
  // A handle with a file system that answers nothing (enough to be found and named), and block I/O when asked.
  EFI_HANDLE FileSystem(const std::u16string &Text, bool WithBlockIo = false);
  // A handle whose file system serves the host directory Directory.
  EFI_HANDLE Volume(const std::u16string &Text, const std::string &Directory);

  static std::u16string Text(const EFI_DEVICE_PATH_PROTOCOL *Path);

 private:
  std::vector<EFI_DEVICE_PATH_PROTOCOL *> Paths;
  EFI_BLOCK_IO_PROTOCOL BlockIo = {};
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL SilentFileSystem = {};
  std::vector<std::unique_ptr<hostfw::storage::DirectoryVolume>> Volumes;
  std::vector<std::unique_ptr<hostfw::storage::FileSystem>> FileSystems;
};
