// Block I/O over the device: transfers checked against the medium, split into commands of at most
// kMaxTransferBytes, each in the shortest CDB that reaches its blocks.
#include "ScsiDiskImpl.h"

namespace {

constexpr UINT32 kMaxTransferBytes = 1024 * 1024;

// Steps back from the embedded protocol to its disk record and returns null when the signature
// does not match, which the callers turn into EFI_INVALID_PARAMETER.
SCSI_DISK *DiskOf(EFI_BLOCK_IO_PROTOCOL *This) {
  SCSI_DISK *Disk = ScsiDiskFromBlockIo(This);
  return Disk->Signature == SCSI_DISK_SIGNATURE ? Disk : nullptr;
}

// Medium presence and identity are checked first, so a caller with an old MediaId hears of the
// change rather than of a range or block size that no longer fits.
EFI_STATUS CheckTransfer(const SCSI_DISK *Disk, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, const VOID *Buffer) {
  const EFI_BLOCK_IO_MEDIA &Media = Disk->Media;
  if (!Media.MediaPresent) {
    return EFI_NO_MEDIA;
  }
  if (MediaId != Media.MediaId) {
    return EFI_MEDIA_CHANGED;
  }
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (BufferSize % Media.BlockSize != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }
  const UINT64 Blocks = BufferSize / Media.BlockSize;
  // Subtracting avoids the overflow that Lba + Blocks could cause. With LastBlock 99 and Lba 98, 2
  // blocks pass (1 > 1 is false) and 3 are refused (2 > 1). An empty transfer is accepted, but its
  // Lba must still be on the medium.
  if (Lba > Media.LastBlock || (Blocks != 0 && Blocks - 1 > Media.LastBlock - Lba)) {
    return EFI_INVALID_PARAMETER;
  }
  // The mask works because IoAlign is a power of two, with 0 and 1 meaning no demand: at 4, an
  // address ending in 6 leaves 2 and is refused.
  if (Media.IoAlign > 1 && (reinterpret_cast<UINTN>(Buffer) & (Media.IoAlign - 1)) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Transfer(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN Write, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                    VOID *Buffer) {
  SCSI_DISK *Disk = This != nullptr ? DiskOf(This) : nullptr;
  if (Disk == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = CheckTransfer(Disk, MediaId, Lba, BufferSize, Buffer);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Write && Disk->Media.ReadOnly) {
    return EFI_WRITE_PROTECTED;
  }
  const UINT32 BlockSize = Disk->Media.BlockSize;
  // 512-byte blocks give 2048 per command, 64 KiB blocks 16. The second bound would matter only
  // with a larger kMaxTransferBytes: 32 MiB of 512-byte blocks is 65536, one more than the CDB
  // limit.
  const UINT32 MostBlocks = kMaxTransferBytes / BlockSize < SCSI_MAX_BLOCKS_PER_COMMAND ? kMaxTransferBytes / BlockSize
                                                                                        : SCSI_MAX_BLOCKS_PER_COMMAND;
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  for (UINT64 Left = BufferSize / BlockSize; Left != 0;) {
    const UINT32 Blocks = Left < MostBlocks ? static_cast<UINT32>(Left) : MostBlocks;
    SCSI_CDB Cdb;
    ScsiCdbTransfer(&Cdb, Write, Lba, Blocks);
    // Length goes in as the bytes wanted and comes back as the bytes moved.
    UINT32 Length = Blocks * BlockSize;
    Status = ScsiDiskRun(Disk, &Cdb, Write ? EFI_SCSI_IO_DATA_DIRECTION_WRITE : EFI_SCSI_IO_DATA_DIRECTION_READ, Bytes,
                         &Length);
    if (Status == EFI_MEDIA_CHANGED) {
      // The transfer stops here, as the blocks left may belong to another medium. Commands already
      // completed are not undone.
      ScsiDiskMediaChanged(Disk);
      return Status;
    }
    if (!EFI_ERROR(Status) && Length != Blocks * BlockSize) {
      Status = EFI_DEVICE_ERROR;  // a short read leaves blocks of the caller's buffer unread
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    Lba += Blocks;
    Bytes += Length;
    Left -= Blocks;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  SCSI_DISK *Disk = This != nullptr ? DiskOf(This) : nullptr;
  if (Disk == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = Disk->ScsiIo->ResetDevice(Disk->ScsiIo);
  // A device that cannot be reset is still usable; only an extended reset must have happened.
  return EFI_ERROR(Status) && (ExtendedVerification || Status != EFI_UNSUPPORTED) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize, VOID *Buffer) {
  return Transfer(This, FALSE, MediaId, Lba, BufferSize, Buffer);
}

EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL *This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                              VOID *Buffer) {
  return Transfer(This, TRUE, MediaId, Lba, BufferSize, Buffer);
}

// Whatever the device keeps in its cache reaches the medium; a device without the command has no cache.
EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL *This) {
  SCSI_DISK *Disk = This != nullptr ? DiskOf(This) : nullptr;
  if (Disk == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!Disk->Media.MediaPresent) {
    return EFI_NO_MEDIA;
  }
  SCSI_CDB Cdb;
  ScsiCdbSynchronizeCache10(&Cdb);
  // A null Length means no data phase, so the direction given has no effect.
  const EFI_STATUS Status = ScsiDiskRun(Disk, &Cdb, EFI_SCSI_IO_DATA_DIRECTION_READ, nullptr, nullptr);
  if (Status == EFI_MEDIA_CHANGED) {
    ScsiDiskMediaChanged(Disk);
  }
  return Status == EFI_UNSUPPORTED ? EFI_SUCCESS : Status;
}

}  // namespace

// Instances made from this must sit inside a SCSI_DISK, because DiskOf computes the record from
// the protocol's address. Media is null here and has to be set for each instance.
CONST EFI_BLOCK_IO_PROTOCOL gScsiDiskBlockIoTemplate = {
    EFI_BLOCK_IO_PROTOCOL_REVISION3, nullptr, Reset, ReadBlocks, WriteBlocks, FlushBlocks};
