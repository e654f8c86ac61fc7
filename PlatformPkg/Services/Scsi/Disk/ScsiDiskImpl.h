// The disk driver's record: one per SCSI device it serves as block I/O.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/ScsiIo.h>

#include "ScsiCommand.h"

inline constexpr UINT32 SCSI_DISK_SIGNATURE = 0x7364736b;  // "sdsk"

struct SCSI_DISK {
  UINT32 Signature;
  EFI_HANDLE Handle;
  EFI_SCSI_IO_PROTOCOL *ScsiIo;
  EFI_BLOCK_IO_PROTOCOL BlockIo;
  EFI_BLOCK_IO_MEDIA Media;
};

inline SCSI_DISK *ScsiDiskFromBlockIo(EFI_BLOCK_IO_PROTOCOL *BlockIo) {
  return reinterpret_cast<SCSI_DISK *>(reinterpret_cast<UINT8 *>(BlockIo) - OFFSET_OF(SCSI_DISK, BlockIo));
}

// One command, tried again while the device reports a passing state. Buffer and *Length are the data of
// Direction (Length may be null without data). The sense data decides the status: EFI_MEDIA_CHANGED,
// EFI_NO_MEDIA, EFI_WRITE_PROTECTED, EFI_UNSUPPORTED (a command the device does not know) or
// EFI_DEVICE_ERROR; a read that moved fewer bytes than asked is
// EFI_SUCCESS with the shorter *Length.
EFI_STATUS ScsiDiskRun(SCSI_DISK *Disk, CONST SCSI_CDB *Cdb, UINT8 Direction, VOID *Buffer, UINT32 *Length);

// Fills the media from the device (presence, capacity, write protection); an error leaves it without media.
EFI_STATUS ScsiDiskDetectMedia(SCSI_DISK *Disk);
// After the device said its medium changed: the media read again under a new id, and the block I/O
// reinstalled so that what was built on the old medium lets go of it.
VOID ScsiDiskMediaChanged(SCSI_DISK *Disk);

extern CONST EFI_BLOCK_IO_PROTOCOL gScsiDiskBlockIoTemplate;
