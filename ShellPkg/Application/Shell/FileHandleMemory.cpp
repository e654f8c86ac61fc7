// Memory files: what one pipe stage writes and the next reads.
#include <Guid/FileInfo.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "FileHandleMembers.h"
#include "FileHandleNarrow.h"
#include "FileHandleWrappers.h"

using namespace ShellFileMember;

namespace {

constexpr UINT64 kGrowthSlack = 1024;
constexpr UINT8 kUnicodeTag[] = {0xFF, 0xFE};

SHELL_MEMORY_FILE *Memory(EFI_FILE_PROTOCOL *This) {
  return reinterpret_cast<SHELL_MEMORY_FILE *>(This);
}

// Room for Length more bytes at the position; the buffer grows by Length and some slack at once.
EFI_STATUS Reserve(SHELL_MEMORY_FILE *File, UINT64 Length) {
  if (File->BufferSize >= File->Position + Length) {
    return EFI_SUCCESS;
  }
  // Position never exceeds BufferSize, so adding Length to the old size is enough wherever the
  // write starts: an empty file that gets 3 bytes grows to 1027.
  UINT64 NewSize = File->BufferSize + Length + kGrowthSlack;
  VOID *Grown = PoolRealloc(static_cast<UINTN>(File->BufferSize), static_cast<UINTN>(NewSize), File->Buffer);
  if (Grown == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Buffer and BufferSize change together and only after success, so a failed growth leaves the
  // record as it was.
  File->Buffer = static_cast<UINT8 *>(Grown);
  File->BufferSize = NewSize;
  return EFI_SUCCESS;
}

// Length is what gets copied, Advance what counts as data. Advance is the smaller one when the
// last byte is a terminator to be overwritten.
EFI_STATUS StoreAt(SHELL_MEMORY_FILE *File, CONST VOID *Data, UINT64 Length, UINT64 Advance) {
  EFI_STATUS Status = Reserve(File, Length);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CopyMem(File->Buffer + File->Position, Data, static_cast<UINTN>(Length));
  File->Position += Advance;
  // The data ends where the latest write ended: after moving back to 2 in a 10-byte file, a 4-byte
  // write leaves 6 bytes of data.
  File->DataSize = File->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemoryClose(IN EFI_FILE_PROTOCOL *This) {
  SHELL_MEMORY_FILE *File = Memory(This);
  if (File->Buffer != nullptr) {
    PoolFree(File->Buffer);
  }
  PoolFree(File);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemoryRead(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, OUT VOID *Buffer) {
  SHELL_MEMORY_FILE *File = Memory(This);
  // A read at the end succeeds with 0 bytes, which is how a reader learns that nothing is left.
  UINT64 Left = File->Position < File->DataSize ? File->DataSize - File->Position : 0;
  UINTN Count = *BufferSize < Left ? *BufferSize : static_cast<UINTN>(Left);
  if (Count > 0) {
    CopyMem(Buffer, File->Buffer + File->Position, Count);
  }
  File->Position += Count;
  *BufferSize = Count;
  return EFI_SUCCESS;
}

// 8-bit files store one byte per written character and a zero byte that the next write overwrites; the
// conversion reads exactly the characters written, so counted text without a NUL is not over-read.
EFI_STATUS EFIAPI MemoryWrite(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  SHELL_MEMORY_FILE *File = Memory(This);
  if (File->UnicodeText) {
    return StoreAt(File, Buffer, *BufferSize, *BufferSize);
  }
  UINTN Characters = *BufferSize / sizeof(CHAR16);
  auto *Text = static_cast<CHAR8 *>(PoolAlloc(Characters + 1));
  if (Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellNarrowText(static_cast<CONST CHAR16 *>(Buffer), Characters, Text);
  // For "ab", 4 bytes in make 2 characters: 3 bytes are copied, the position moves by 2 and the
  // zero byte stays outside DataSize.
  EFI_STATUS Status = StoreAt(File, Text, Characters + 1, Characters);
  PoolFree(Text);
  return Status;
}

EFI_STATUS EFIAPI MemoryGetPosition(IN EFI_FILE_PROTOCOL *This, OUT UINT64 *Position) {
  *Position = Memory(This)->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemorySetPosition(IN EFI_FILE_PROTOCOL *This, IN UINT64 Position) {
  SHELL_MEMORY_FILE *File = Memory(This);
  // The end itself is allowed but nothing past it, so a later write cannot leave a gap of unset
  // bytes.
  if (Position > File->DataSize) {
    return EFI_INVALID_PARAMETER;
  }
  File->Position = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MemoryGetInfo(IN EFI_FILE_PROTOCOL *This, IN EFI_GUID *InformationType, IN OUT UINTN *BufferSize,
                                OUT VOID *Buffer) {
  if (!GuidEquals(InformationType, &gEfiFileInfoGuid)) {
    return EFI_UNSUPPORTED;
  }
  // The size is checked before Buffer, so a caller may ask for it with a size of 0 and a NULL
  // buffer.
  if (*BufferSize < sizeof(EFI_FILE_INFO)) {
    *BufferSize = sizeof(EFI_FILE_INFO);
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Fields not set below stay zero, which makes the times zero and the file name empty.
  auto *Info = static_cast<EFI_FILE_INFO *>(ZeroMem(Buffer, sizeof(EFI_FILE_INFO)));
  Info->Size = sizeof(EFI_FILE_INFO);
  Info->FileSize = Memory(This)->DataSize;
  Info->PhysicalSize = Info->FileSize;
  return EFI_SUCCESS;
}

// Starts from the shared stream answers and replaces those that need the buffer or the position;
// Open still answers EFI_NOT_FOUND and SetInfo EFI_UNSUPPORTED.
constexpr EFI_FILE_PROTOCOL kMemoryTable = [] {
  EFI_FILE_PROTOCOL Table = StreamTable(MemoryRead, MemoryWrite);
  Table.Close = MemoryClose;
  Table.GetPosition = MemoryGetPosition;
  Table.SetPosition = MemorySetPosition;
  Table.GetInfo = MemoryGetInfo;
  return Table;
}();

}  // namespace

EFI_FILE_PROTOCOL *NewMemoryFile(IN BOOLEAN UnicodeText) {
  auto *File = static_cast<SHELL_MEMORY_FILE *>(PoolAllocZero(sizeof(SHELL_MEMORY_FILE)));
  if (File == nullptr) {
    return nullptr;
  }
  File->File = kMemoryTable;
  File->UnicodeText = UnicodeText;
  if (UnicodeText) {
    // Copied into the pool because Reserve may reallocate the buffer and MemoryClose frees it; the
    // constant array could take neither.
    File->Buffer = static_cast<UINT8 *>(PoolAllocCopy(sizeof(kUnicodeTag), kUnicodeTag));
    if (File->Buffer == nullptr) {
      PoolFree(File);
      return nullptr;
    }
    // The first write goes after the tag: 4 bytes of text bring DataSize to 6.
    File->Position = sizeof(kUnicodeTag);
    File->BufferSize = sizeof(kUnicodeTag);
  }
  return &File->File;
}
