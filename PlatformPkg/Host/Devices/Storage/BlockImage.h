// A raw image file served as EFI_BLOCK_IO_PROTOCOL: fixed-size blocks, the media's checks on every
// transfer, and an optional write protection.
#pragma once

#include <memory>
#include <string>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Storage/HostFd.h"
#include "Protocol/BlockIo.h"

namespace hostfw::storage {

class BlockImage {
 public:
  static constexpr UINT32 kBlockSize = 512;

  // Empty, with the reason in error, when the file cannot be opened or holds not even one block.
  static std::unique_ptr<BlockImage> Open(const std::string &path, bool readOnly, std::string &error);
  BlockImage(const BlockImage &) = delete;
  BlockImage &operator=(const BlockImage &) = delete;

  EFI_BLOCK_IO_PROTOCOL *protocol() { return &bound_.protocol; }
  const EFI_BLOCK_IO_MEDIA &media() const { return media_; }

 private:
  BlockImage(HostFd file, bool readOnly, UINT64 blocks);

  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                      VOID *Buffer);
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                       VOID *Buffer);
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This);

  // The media's checks of a transfer, shared by reads and writes.
  EFI_STATUS checkTransfer(UINT32 mediaId, EFI_LBA lba, UINTN bufferSize, const VOID *buffer) const;

  BoundProtocol<EFI_BLOCK_IO_PROTOCOL, BlockImage> bound_;
  EFI_BLOCK_IO_MEDIA media_{};
  HostFd file_;
};

}  // namespace hostfw::storage
