/*
 * Hands out handles on a volume's root directory and owns every handle until it is closed.
 * OpenVolume tries the root with stat, then openHandle stores the new handle in handles_ under its
 * own address, which lets closeHandle find it from a reference.
 */
#include "Devices/Storage/FileSystem.h"

#include "Devices/Storage/FileHandle.h"

namespace hostfw::storage {

static_assert(kBoundProtocolLayout<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, FileSystem>);

FileSystem::FileSystem(Volume &volume, EFI_BOOT_SERVICES *bootServices)
    : bound_{{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume}, this},
      volume_(&volume),
      bootServices_(bootServices) {}

FileSystem::~FileSystem() = default;

EFI_FILE_PROTOCOL *FileSystem::openHandle(NodePath path, bool directory, bool writable) {
  auto handle = std::make_unique<FileHandle>(*this, std::move(path), directory, writable);
  // The address is taken before the move, which leaves the local pointer empty.
  FileHandle *key = handle.get();
  handles_.emplace(key, std::move(handle));
  return key->protocol();
}

void FileSystem::closeHandle(FileHandle &handle) {
  // Erasing the entry destroys the handle, so the reference must not be used afterwards.
  handles_.erase(&handle);
}

EFI_STATUS EFIAPI FileSystem::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (This == nullptr || Root == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileSystem &self = BoundProtocol<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, FileSystem>::From(This);
  NodeInfo root;
  if (EFI_STATUS status = self.volume_->stat({}, root); EFI_ERROR(status)) {
    return EFI_DEVICE_ERROR;
  }
  *Root = self.openHandle({}, true, !self.volume_->readOnly());
  return EFI_SUCCESS;
}

}  // namespace hostfw::storage
