// A FAT image from outside: the boot sector, the allocation table and every directory are walked
// through the file protocol, and each file is read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Devices/Storage/Fat/FatImageFileSystem.h"
#include "Guid/FileInfo.h"

namespace {

// The image as read-only block I/O in memory: the parser is what is fuzzed, not the host's files.
struct MemoryDisk {
  EFI_BLOCK_IO_PROTOCOL protocol;
  EFI_BLOCK_IO_MEDIA media;
  const uint8_t *data;
};

EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer) {
  auto *disk = reinterpret_cast<MemoryDisk *>(This);
  UINT64 blocks = disk->media.LastBlock + 1;
  if (BufferSize % 512 != 0 || Lba >= blocks || BufferSize / 512 > blocks - Lba) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(Buffer, disk->data + Lba * 512, BufferSize);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *, UINT32, EFI_LBA, UINTN, VOID *) {
  return EFI_WRITE_PROTECTED;
}
EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *) {
  return EFI_SUCCESS;
}

// A damaged image can make a directory its own child: the walk has a budget of opens.
constexpr int kDeepest = 3;
constexpr int kOpens = 12;

void Walk(EFI_FILE_PROTOCOL *directory, int depth, int &opens) {
  while (opens > 0) {
    std::vector<uint8_t> record(1024);
    UINTN size = record.size();
    if (directory->Read(directory, &size, record.data()) != EFI_SUCCESS || size == 0) {
      return;
    }
    auto *info = reinterpret_cast<EFI_FILE_INFO *>(record.data());
    std::u16string name(info->FileName);
    if (name == u"." || name == u"..") {
      continue;
    }
    EFI_FILE_PROTOCOL *child = nullptr;
    --opens;
    if (directory->Open(directory, &child, info->FileName, EFI_FILE_MODE_READ, 0) != EFI_SUCCESS) {
      continue;
    }
    if ((info->Attribute & EFI_FILE_DIRECTORY) != 0 && depth < kDeepest) {
      Walk(child, depth + 1, opens);
    } else {
      std::vector<uint8_t> data(4096);
      UINTN length = data.size();
      child->Read(child, &length, data.data());
    }
    child->Close(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 512) {
    return 0;
  }
  MemoryDisk disk{};
  disk.media.MediaId = 1;
  disk.media.MediaPresent = TRUE;
  disk.media.ReadOnly = TRUE;
  disk.media.BlockSize = 512;
  disk.media.LastBlock = Size / 512 - 1;
  disk.data = Data;
  disk.protocol =
      EFI_BLOCK_IO_PROTOCOL{EFI_BLOCK_IO_PROTOCOL_REVISION, &disk.media, nullptr, ReadBlocks, WriteBlocks, FlushBlocks};
  std::string error;
  auto fileSystem = hostfw::storage::fat::FatImageFileSystem::Open(disk.protocol, nullptr, error);
  if (!fileSystem) {
    return 0;
  }
  EFI_FILE_PROTOCOL *root = nullptr;
  if (fileSystem->protocol()->OpenVolume(fileSystem->protocol(), &root) == EFI_SUCCESS) {
    int opens = kOpens;
    Walk(root, 0, opens);
    root->Close(root);
  }
  return 0;
}
