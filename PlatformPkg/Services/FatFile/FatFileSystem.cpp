/*
 * Serves one FAT volume through the simple file system protocol and keeps its open handles in a
 * doubly linked list. OpenVolume makes a root handle through openFile, which links it at the head;
 * closeFile unlinks and frees a handle, and the destructor repeats that until the list is empty.
 */
#include "FatFile/FatFileSystem.h"

namespace FatCore {

FatFileSystem::FatFileSystem(const FatPlatform &platform, EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock,
                             EFI_BOOT_SERVICES *bootServices)
    : bound_{{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume}, this},
      platform_(platform),
      bootServices_(bootServices),
      volume_(platform, device, firstBlock) {}

FatFileSystem::~FatFileSystem() {
  while (files_ != nullptr) {
    closeFile(*files_);
  }
}

FatFile *FatFileSystem::openFile(const FatNodePath &path, bool directory, bool writable) {
  void *memory = platform_.allocate(sizeof(FatFile));
  if (memory == nullptr) {
    return nullptr;
  }
  FatFile *file = new (memory) FatFile(*this, directory, writable);
  // The handle is not yet linked or counted here, so a failed copy of the path only has to undo
  // the placement new and the allocation.
  if (!file->path().assign(path)) {
    file->~FatFile();
    platform_.free(memory);
    return nullptr;
  }
  file->next_ = files_;
  if (files_ != nullptr) {
    files_->previous_ = file;
  }
  files_ = file;
  ++openFiles_;
  return file;
}

// A handle without a previous_ is the head, so files_ itself moves on.
void FatFileSystem::closeFile(FatFile &file) {
  (file.previous_ != nullptr ? file.previous_->next_ : files_) = file.next_;
  if (file.next_ != nullptr) {
    file.next_->previous_ = file.previous_;
  }
  --openFiles_;
  file.~FatFile();
  platform_.free(&file);
}

EFI_STATUS EFIAPI FatFileSystem::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root) {
  if (This == nullptr || Root == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFileSystem &self = From(This);
  FatNodePath root(self.platform_);
  FatFile *file = self.openFile(root, true, !self.volume_.readOnly());
  if (file == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Root = file->protocol();
  return EFI_SUCCESS;
}

}  // namespace FatCore
