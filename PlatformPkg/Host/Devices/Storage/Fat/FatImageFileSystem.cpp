/*
 * Builds the file protocol object over a block device with this process's heap and clock, and
 * hands it out only once the core has opened the volume without giving a reason against it.
 */
#include "Devices/Storage/Fat/FatImageFileSystem.h"

#include <cstdlib>

#include "Devices/Storage/Fat/FatTime.h"

namespace hostfw::storage::fat {

namespace {

VOID *Allocate(UINTN size) {
  return std::malloc(size);
}

constinit const FatCore::FatPlatform kProcess{Allocate, std::free, NowUtc, nullptr};

}  // namespace

FatImageFileSystem::FatImageFileSystem(EFI_BLOCK_IO_PROTOCOL &device, EFI_BOOT_SERVICES *bootServices)
    : core_(kProcess, device, 0, bootServices) {}

std::unique_ptr<FatImageFileSystem> FatImageFileSystem::Open(EFI_BLOCK_IO_PROTOCOL &device,
                                                             EFI_BOOT_SERVICES *bootServices, std::string &error) {
  std::unique_ptr<FatImageFileSystem> fileSystem(new FatImageFileSystem(device, bootServices));
  // LastBlock is the highest block number, so blocks 0 to 99 make a count of 100.
  if (const char *reason = fileSystem->core_.open(device.Media->LastBlock + 1); reason != nullptr) {
    error = reason;
    return nullptr;
  }
  return fileSystem;
}

}  // namespace hostfw::storage::fat
