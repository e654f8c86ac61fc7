// EFI_SIMPLE_FILE_SYSTEM_PROTOCOL over one FAT volume on block I/O, and the files open on it: the
// firmware driver installs one per partition.
#pragma once

#include "FatFile/FatFile.h"

namespace FatCore {

class FatFileSystem {
 public:
  // Without boot services (a host without events) files are of revision 1, without the token calls.
  FatFileSystem(const FatPlatform &platform, EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock,
                EFI_BOOT_SERVICES *bootServices);
  // Closes the files still open: an owner that goes leaves none behind.
  ~FatFileSystem();
  FatFileSystem(const FatFileSystem &) = delete;
  FatFileSystem &operator=(const FatFileSystem &) = delete;
  static void *operator new(UINTN, void *at) noexcept { return at; }

  // The reason the volume of `blocks` blocks cannot be served, or nullptr.
  const char *open(UINT64 blocks) { return volume_.open(blocks); }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol() { return &bound_.protocol; }
  static FatFileSystem &From(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This) { return *reinterpret_cast<Bound *>(This)->owner; }
  // True when the protocol is one of ours, so that From() may be used on it.
  static bool Owns(const EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *protocol) { return protocol->OpenVolume == OpenVolume; }
  FatVolume &volume() { return volume_; }
  const FatPlatform &platform() const { return platform_; }
  EFI_BOOT_SERVICES *bootServices() const { return bootServices_; }
  // Files still open keep the file system from being taken away.
  UINTN openFiles() const { return openFiles_; }

  // A new handle on `path` (which it takes a copy of), or nullptr without memory.
  FatFile *openFile(const FatNodePath &path, bool directory, bool writable);
  void closeFile(FatFile &file);

 private:
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *This, EFI_FILE_PROTOCOL **Root);

  struct Bound {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL protocol;
    FatFileSystem *owner;
  };
  Bound bound_;
  const FatPlatform &platform_;
  EFI_BOOT_SERVICES *bootServices_;
  FatVolume volume_;
  UINTN openFiles_ = 0;
  FatFile *files_ = nullptr;  // the open ones, linked through FatFile::next_
};

}  // namespace FatCore
