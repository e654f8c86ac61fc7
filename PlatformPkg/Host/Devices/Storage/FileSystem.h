// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL over a volume, and the owner of the file handles opened on it.
#pragma once

#include <map>
#include <memory>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Storage/Volume.h"
#include "Protocol/SimpleFileSystem.h"
#include "Uefi.h"

namespace hostfw::storage {

class FileHandle;

class FileSystem {
 public:
  // With boot services, handles are of revision 2: the token calls complete at once and signal their event.
  explicit FileSystem(Volume &volume, EFI_BOOT_SERVICES *bootServices = nullptr);
  ~FileSystem();
  FileSystem(const FileSystem &) = delete;
  FileSystem &operator=(const FileSystem &) = delete;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol() { return &bound_.protocol; }
  Volume &volume() { return *volume_; }
  EFI_BOOT_SERVICES *bootServices() const { return bootServices_; }

  EFI_FILE_PROTOCOL *openHandle(NodePath path, bool directory, bool writable);
  void closeHandle(FileHandle &handle);
  size_t openHandles() const { return handles_.size(); }

 private:
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);

  BoundProtocol<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, FileSystem> bound_;
  Volume *volume_;
  EFI_BOOT_SERVICES *bootServices_;
  std::map<FileHandle *, std::unique_ptr<FileHandle>> handles_;
};

}  // namespace hostfw::storage
