// The 8-bit wrapper over a real file: the shell's UCS-2 text as one byte per character, and back.
#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>

#include "FileHandleNarrow.h"
#include "FileHandleWrappers.h"

namespace {

EFI_FILE_PROTOCOL *Wrapped(EFI_FILE_PROTOCOL *This) {
  return reinterpret_cast<SHELL_ASCII_FILE_WRAPPER *>(This)->WrappedFile;
}

EFI_STATUS EFIAPI AsciiOpen(IN EFI_FILE_PROTOCOL *This, OUT EFI_FILE_PROTOCOL **NewHandle, IN CHAR16 *FileName,
                            IN UINT64 OpenMode, IN UINT64 Attributes) {
  return Wrapped(This)->Open(Wrapped(This), NewHandle, FileName, OpenMode, Attributes);
}

// Close and Delete end the wrapped file and the wrapper together.
template <EFI_FILE_CLOSE EFI_FILE_PROTOCOL::*Member>
EFI_STATUS EFIAPI AsciiEnd(IN EFI_FILE_PROTOCOL *This) {
  EFI_FILE_PROTOCOL *File = Wrapped(This);
  EFI_STATUS Status = (File->*Member)(File);
  PoolFree(This);
  return Status;
}

EFI_STATUS EFIAPI AsciiGetPosition(IN EFI_FILE_PROTOCOL *This, OUT UINT64 *Position) {
  return Wrapped(This)->GetPosition(Wrapped(This), Position);
}
EFI_STATUS EFIAPI AsciiSetPosition(IN EFI_FILE_PROTOCOL *This, IN UINT64 Position) {
  return Wrapped(This)->SetPosition(Wrapped(This), Position);
}
EFI_STATUS EFIAPI AsciiGetInfo(IN EFI_FILE_PROTOCOL *This, IN EFI_GUID *InformationType, IN OUT UINTN *BufferSize,
                               OUT VOID *Buffer) {
  return Wrapped(This)->GetInfo(Wrapped(This), InformationType, BufferSize, Buffer);
}
EFI_STATUS EFIAPI AsciiSetInfo(IN EFI_FILE_PROTOCOL *This, IN EFI_GUID *InformationType, IN UINTN BufferSize,
                               IN VOID *Buffer) {
  return Wrapped(This)->SetInfo(Wrapped(This), InformationType, BufferSize, Buffer);
}
EFI_STATUS EFIAPI AsciiFlush(IN EFI_FILE_PROTOCOL *This) {
  return Wrapped(This)->Flush(Wrapped(This));
}

// Text ends at its first NUL or after *BufferSize bytes, whichever comes first; *BufferSize then tells the
// bytes taken (the NUL included), so text after a NUL is never reported as written.
EFI_STATUS EFIAPI AsciiWrite(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  CONST CHAR16 *Text = static_cast<CONST CHAR16 *>(Buffer);
  UINTN Limit = *BufferSize / sizeof(CHAR16);
  UINTN Length = StrnLenS(Text, Limit);
  auto *Narrow = static_cast<CHAR8 *>(PoolAlloc(Length + 1));
  if (Narrow == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellNarrowText(Text, Length, Narrow);
  UINTN Written = Length;
  EFI_STATUS Status = Wrapped(This)->Write(Wrapped(This), &Written, Narrow);
  PoolFree(Narrow);
  if (!EFI_ERROR(Status) && Length < Limit) {
    *BufferSize = (Length + 1) * sizeof(CHAR16);
  }
  return Status;
}

// A zero byte in the file has no place in the shell's text: such data answers EFI_UNSUPPORTED.
EFI_STATUS EFIAPI AsciiRead(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, OUT VOID *Buffer) {
  UINTN Count = *BufferSize / sizeof(CHAR16);
  auto *Bytes = static_cast<UINT8 *>(PoolAllocZero(Count + 1));
  if (Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = Wrapped(This)->Read(Wrapped(This), &Count, Bytes);
  if (!EFI_ERROR(Status)) {
    CHAR16 *Text = static_cast<CHAR16 *>(Buffer);
    for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); ++Index) {
      Status = Bytes[Index] == 0 ? EFI_UNSUPPORTED : EFI_SUCCESS;
      Text[Index] = Bytes[Index];
    }
    if (!EFI_ERROR(Status)) {
      *BufferSize = Count * sizeof(CHAR16);
    }
  }
  PoolFree(Bytes);
  return Status;
}

}  // namespace

EFI_FILE_PROTOCOL *NewAsciiFileWrapper(IN EFI_FILE_PROTOCOL *File) {
  auto *Wrapper = static_cast<SHELL_ASCII_FILE_WRAPPER *>(PoolAllocZero(sizeof(SHELL_ASCII_FILE_WRAPPER)));
  if (Wrapper == nullptr) {
    return nullptr;
  }
  Wrapper->File.Revision = File->Revision;
  Wrapper->File.Open = AsciiOpen;
  Wrapper->File.Close = AsciiEnd<&EFI_FILE_PROTOCOL::Close>;
  Wrapper->File.Delete = AsciiEnd<&EFI_FILE_PROTOCOL::Delete>;
  Wrapper->File.Read = AsciiRead;
  Wrapper->File.Write = AsciiWrite;
  Wrapper->File.GetPosition = AsciiGetPosition;
  Wrapper->File.SetPosition = AsciiSetPosition;
  Wrapper->File.GetInfo = AsciiGetInfo;
  Wrapper->File.SetInfo = AsciiSetInfo;
  Wrapper->File.Flush = AsciiFlush;
  Wrapper->WrappedFile = File;
  return &Wrapper->File;
}
