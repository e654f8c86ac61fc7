/*
 * Serves a raw image file as a block I/O protocol. Open checks the file and fixes the number of
 * whole blocks. The static protocol functions find their object from This, check the request
 * against media_ and move the data directly between the caller's buffer and the file. No blocks
 * are held in memory, so a flush only has to sync the file.
 */
#include "Devices/Storage/BlockImage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace hostfw::storage {

static_assert(kBoundProtocolLayout<EFI_BLOCK_IO_PROTOCOL, BlockImage>);

namespace {

// Moves a whole transfer, or fails: a short read or write is a device error.
template <typename Transfer, typename Pointer>
bool TransferAll(Transfer transfer, int fd, Pointer buffer, size_t size, off_t offset) {
  // If 1024 of 4096 bytes move, the next call asks for the other 3072 at offset + 1024. An
  // interrupted call is repeated with nothing advanced, and 0 bytes, as at the end of the file, is
  // a failure because repeating it would not end.
  for (size_t done = 0; done < size;) {
    ssize_t moved = transfer(fd, buffer + done, size - done, offset + off_t(done));
    if (moved < 0 && errno == EINTR) {
      continue;
    }
    if (moved <= 0) {
      return false;
    }
    done += size_t(moved);
  }
  return true;
}

}  // namespace

std::unique_ptr<BlockImage> BlockImage::Open(const std::string &path, bool readOnly, std::string &error) {
  HostFd file(::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
  struct stat host {};
  // When the open fails, fstat is not called, so errno still holds the reason for the open.
  if (!file || ::fstat(file.get(), &host) != 0) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Requiring one whole block keeps the count at 1 or more, since the constructor subtracts 1 from
  // it for LastBlock.
  if (!S_ISREG(host.st_mode) || host.st_size < off_t(kBlockSize)) {
    error = path + ": not an image file of at least one " + std::to_string(kBlockSize) + "-byte block";
    return nullptr;
  }
  return std::unique_ptr<BlockImage>(new BlockImage(std::move(file), readOnly, UINT64(host.st_size) / kBlockSize));
}

// The protocol holds the address of media_ in this same object, so the object must stay where it
// was built. Open creates it on the heap and hands out only the owning pointer.
BlockImage::BlockImage(HostFd file, bool readOnly, UINT64 blocks)
    : bound_{{EFI_BLOCK_IO_PROTOCOL_REVISION3, &media_, Reset, ReadBlocks, WriteBlocks, FlushBlocks}, this},
      file_(std::move(file)) {
  // The id keeps this value, so EFI_MEDIA_CHANGED means the caller passed another one.
  media_.MediaId = 1;
  media_.RemovableMedia = FALSE;
  media_.MediaPresent = TRUE;
  media_.LogicalPartition = FALSE;
  media_.ReadOnly = readOnly;
  media_.WriteCaching = FALSE;
  media_.BlockSize = kBlockSize;
  media_.IoAlign = 0;
  media_.LastBlock = blocks - 1;  // a trailing partial block is not part of the media
  media_.LowestAlignedLba = 0;
  media_.LogicalBlocksPerPhysicalBlock = 1;
  media_.OptimalTransferLengthGranularity = 0;
}

// Expects a bufferSize above 0, which both callers make sure of: with 0, blocks - 1 would wrap and
// the transfer would be refused.
EFI_STATUS BlockImage::checkTransfer(UINT32 mediaId, EFI_LBA lba, UINTN bufferSize, const VOID *buffer) const {
  if (mediaId != media_.MediaId) {
    return EFI_MEDIA_CHANGED;
  }
  if (bufferSize % media_.BlockSize != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }
  UINT64 blocks = bufferSize / media_.BlockSize;
  // With LastBlock 9 and lba 8, two blocks pass (1 > 1 is false) and three fail (2 > 1).
  // Subtracting avoids the overflow that lba + blocks could have, and testing lba first keeps
  // LastBlock - lba from wrapping.
  if (buffer == nullptr || lba > media_.LastBlock || blocks - 1 > media_.LastBlock - lba) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockImage::Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN) {
  return This == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockImage::ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                         VOID *Buffer) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  BlockImage &self = BoundProtocol<EFI_BLOCK_IO_PROTOCOL, BlockImage>::From(This);
  // Answered before checkTransfer, so a zero-length read succeeds even with a null buffer or an
  // lba past the end.
  if (BufferSize == 0) {
    return MediaId == self.media_.MediaId ? EFI_SUCCESS : EFI_MEDIA_CHANGED;  // the zero-length probe
  }
  if (EFI_STATUS status = self.checkTransfer(MediaId, Lba, BufferSize, Buffer); EFI_ERROR(status)) {
    return status;
  }
  bool done = TransferAll(::pread, self.file_.get(), static_cast<char *>(Buffer), BufferSize,
                          off_t(Lba * self.media_.BlockSize));
  return done ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockImage::WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                          VOID *Buffer) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  BlockImage &self = BoundProtocol<EFI_BLOCK_IO_PROTOCOL, BlockImage>::From(This);
  if (MediaId != self.media_.MediaId) {
    return EFI_MEDIA_CHANGED;
  }
  // Protection is tested before the length, so even an empty write to a read-only image gives
  // EFI_WRITE_PROTECTED.
  if (self.media_.ReadOnly) {
    return EFI_WRITE_PROTECTED;
  }
  if (BufferSize == 0) {
    return EFI_SUCCESS;
  }
  if (EFI_STATUS status = self.checkTransfer(MediaId, Lba, BufferSize, Buffer); EFI_ERROR(status)) {
    return status;
  }
  bool done = TransferAll(::pwrite, self.file_.get(), static_cast<const char *>(Buffer), BufferSize,
                          off_t(Lba * self.media_.BlockSize));
  return done ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockImage::FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  BlockImage &self = BoundProtocol<EFI_BLOCK_IO_PROTOCOL, BlockImage>::From(This);
  if (self.media_.ReadOnly) {
    return EFI_SUCCESS;  // nothing can be waiting to be written
  }
  // Finished writes may still be in the host's cache, and fsync waits until they are passed on to
  // the storage.
  return ::fsync(self.file_.get()) == 0 ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace hostfw::storage
