// A FAT12, FAT16 or FAT32 file system on block I/O: the freestanding file protocol the complement installs
// on real firmware, on the memory and clock of this process.
#pragma once

#include <FatFile/FatFileSystem.h>

#include <memory>
#include <string>

namespace hostfw::storage::fat {

class FatImageFileSystem {
 public:
  // Empty, with the reason in error, when the blocks hold no FAT file system we can serve. With boot
  // services, files are of revision 2: the token calls complete at once and signal their event.
  static std::unique_ptr<FatImageFileSystem> Open(EFI_BLOCK_IO_PROTOCOL &device, EFI_BOOT_SERVICES *bootServices,
                                                  std::string &error);
  FatImageFileSystem(const FatImageFileSystem &) = delete;
  FatImageFileSystem &operator=(const FatImageFileSystem &) = delete;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol() { return core_.protocol(); }
  UINTN openFiles() const { return core_.openFiles(); }

 private:
  FatImageFileSystem(EFI_BLOCK_IO_PROTOCOL &device, EFI_BOOT_SERVICES *bootServices);

  FatCore::FatFileSystem core_;
};

}  // namespace hostfw::storage::fat
