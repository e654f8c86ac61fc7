/*
 * Reads a run of blocks from a block device into the hex buffer and writes it back to a device.
 * Both directions resolve the mapping name to its block I/O protocol, check the block range and
 * move the data through a temporary pool buffer. A read also records name, offset, size and block
 * size in mHexDiskImage, which later saves and rereads use.
 */
#include <Library/DevicePathLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>

#include "HexEditor.h"

namespace {

// The block I/O of the device a mapping name such as blk0 names.
EFI_STATUS OpenBlockIo(IN CONST CHAR16 *DeviceName, OUT EFI_BLOCK_IO_PROTOCOL **BlockIo) {
  CONST EFI_DEVICE_PATH_PROTOCOL *Path = gShellProtocolInstance->GetDevicePathFromMap(DeviceName);
  if (Path == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_DEVICE_PATH_PROTOCOL *Copy = DuplicateDevicePath(Path);
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // LocateDevicePath moves this pointer along the path, so the pool block has to be freed through
  // Copy.
  EFI_DEVICE_PATH_PROTOCOL *Remaining = Copy;
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->LocateDevicePath(&gEfiBlockIoProtocolGuid, &Remaining, &Handle);
  PoolFree(Copy);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Interface = nullptr;
  // An interface opened with GET_PROTOCOL needs no matching CloseProtocol.
  Status = gBS->OpenProtocol(Handle, &gEfiBlockIoProtocolGuid, &Interface, gImageHandle, nullptr,
                             EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(Interface);
  return Status;
}

// Size blocks from Offset lie on the device and their bytes can be counted.
BOOLEAN RangeFits(IN CONST EFI_BLOCK_IO_MEDIA *Media, IN UINTN Offset, IN UINTN Size, OUT UINTN *Bytes) {
  // The order keeps the arithmetic from wrapping: Size is known not to be 0 before Size - 1, and
  // Offset to be in range before the subtraction. With LastBlock 99 and Offset 90, Size 10 passes
  // (9 > 9 is false) and 11 fails.
  if (Size == 0 || Offset > Media->LastBlock || Size - 1 > Media->LastBlock - Offset || Media->BlockSize == 0 ||
      Size > ~UINTN(0) / Media->BlockSize) {
    return FALSE;
  }
  *Bytes = Size * Media->BlockSize;
  return TRUE;
}

}  // namespace

EFI_STATUS HexDiskImageRead(IN CONST CHAR16 *DeviceName, IN UINTN Offset, IN UINTN Size, IN BOOLEAN Recover) {
  mHexBufferImage.BufferType = FileTypeDiskBuffer;
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  EFI_STATUS Status = OpenBlockIo(DeviceName, &BlockIo);
  // EFI_NOT_FOUND can also mean that no handle on the path has block I/O, so the map is asked
  // again to tell an unknown name from that.
  if (Status == EFI_NOT_FOUND && gShellProtocolInstance->GetDevicePathFromMap(DeviceName) == nullptr) {
    EditorStatusBarSetString(u"Cannot Find Device");
    return EFI_INVALID_PARAMETER;
  }
  if (EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"Read Disk Failed");
    return Status;
  }
  UINTN ByteCount = 0;
  if (!RangeFits(BlockIo->Media, Offset, Size, &ByteCount)) {
    EditorStatusBarSetString(u"Invalid Offset + Size");
    return EFI_LOAD_ERROR;
  }
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(ByteCount));
  if (Bytes == nullptr) {
    EditorStatusBarSetString(u"Read Disk Failed");
    return EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, Offset, ByteCount, Bytes))) {
    PoolFree(Bytes);
    EditorStatusBarSetString(u"Read Disk Failed");
    return EFI_LOAD_ERROR;
  }
  // A reread passes the stored name itself; replacing it would free the string the caller still
  // holds.
  if (DeviceName != mHexDiskImage.Name) {
    // Copied before the old name is freed, so running out of memory leaves the recorded source
    // whole.
    CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(DeviceName), DeviceName));
    if (Name == nullptr) {
      PoolFree(Bytes);
      EditorStatusBarSetString(u"Read Disk Failed");
      return EFI_OUT_OF_RESOURCES;
    }
    if (mHexDiskImage.Name != nullptr) {
      PoolFree(mHexDiskImage.Name);
    }
    mHexDiskImage.Name = Name;
  }
  mHexDiskImage.Size = Size;
  mHexDiskImage.Offset = Offset;
  mHexDiskImage.BlockSize = BlockIo->Media->BlockSize;
  Status = HexBufferTakeBytes(Bytes, ByteCount, Recover);
  PoolFree(Bytes);
  if (EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"Read Disk Failed");
  }
  return Status;
}

EFI_STATUS HexDiskImageSave(IN CONST CHAR16 *DeviceName, IN UINTN Offset, IN UINTN Size) {
  if (!mHexBufferImage.Modified) {
    return EFI_SUCCESS;
  }
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  EFI_STATUS Status = OpenBlockIo(DeviceName, &BlockIo);
  if (EFI_ERROR(Status)) {
    return Status == EFI_NOT_FOUND ? EFI_INVALID_PARAMETER : Status;
  }
  UINTN ByteCount = 0;
  if (!RangeFits(BlockIo->Media, Offset, Size, &ByteCount)) {
    return EFI_LOAD_ERROR;
  }
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(ByteCount));
  if (Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Written with the length it was read with: bytes cut out leave zeros at the end, bytes added are not written.
  HexBufferToBytes(Bytes, ByteCount);
  Status = BlockIo->WriteBlocks(BlockIo, BlockIo->Media->MediaId, Offset, ByteCount, Bytes);
  PoolFree(Bytes);
  // Modified stays set when the write fails, so a later save tries again instead of returning
  // early.
  if (EFI_ERROR(Status)) {
    return EFI_LOAD_ERROR;
  }
  mHexBufferImage.Modified = FALSE;
  return EFI_SUCCESS;
}
