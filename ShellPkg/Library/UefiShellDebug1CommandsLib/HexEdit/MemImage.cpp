/*
 * Loads a range of memory into the edit buffer through CPU I/O and writes it back. Both directions
 * go through a temporary pool block, which is freed on each path after its allocation.
 */
#include "HexEditor.h"

// Subtracting instead of adding avoids overflow, and zero is ruled out before Size - 1. Offset
// 0xFFFFFFF0 allows a Size of up to 0x10.
BOOLEAN HexMemRangeIsValid(IN UINT64 Offset, IN UINT64 Size) {
  return Size != 0 && Offset <= 0xFFFFFFFF && Size - 1 <= 0xFFFFFFFF - Offset;
}

EFI_STATUS HexMemImageRead(IN UINTN Offset, IN UINTN Size, IN BOOLEAN Recover) {
  mHexBufferImage.BufferType = FileTypeMemBuffer;
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(Size));
  if (Bytes == nullptr) {
    EditorStatusBarSetString(u"Read Memory Failed");
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_CPU_IO2_PROTOCOL *Io = mHexMemImage.IoFncs;
  if (EFI_ERROR(Io->Mem.Read(Io, EfiCpuIoWidthUint8, Offset, Size, Bytes))) {
    PoolFree(Bytes);
    EditorStatusBarSetString(u"Memory Specified Not Accessible");
    return EFI_LOAD_ERROR;
  }
  // Recorded only after a successful read; WatchLength compares the buffer's length with this
  // size.
  mHexMemImage.Offset = Offset;
  mHexMemImage.Size = Size;
  const EFI_STATUS Status = HexBufferTakeBytes(Bytes, Size, Recover);
  PoolFree(Bytes);
  if (EFI_ERROR(Status)) {
    EditorStatusBarSetString(u"Read Memory Failed");
  }
  return Status;
}

EFI_STATUS HexMemImageSave(IN UINTN Offset, IN UINTN Size) {
  if (!mHexBufferImage.Modified) {
    return EFI_SUCCESS;
  }
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(Size));
  if (Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Written with the length it was read with: bytes cut out leave zeros at the end, bytes added are not written.
  HexBufferToBytes(Bytes, Size);
  EFI_CPU_IO2_PROTOCOL *Io = mHexMemImage.IoFncs;
  const EFI_STATUS Status = Io->Mem.Write(Io, EfiCpuIoWidthUint8, Offset, Size, Bytes);
  PoolFree(Bytes);
  if (EFI_ERROR(Status)) {
    return EFI_LOAD_ERROR;
  }
  // Cleared only after the write succeeded, so a failed save can be repeated.
  mHexBufferImage.Modified = FALSE;
  return EFI_SUCCESS;
}
