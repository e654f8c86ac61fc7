/*
 * Reads one line of an ASCII or UCS-2 text file through the shell protocol, which must be bound
 * before the first call. The encoding is settled at file position 0 and then carried from call to
 * call in the caller's flag. The copying variant runs the reader twice: without a buffer, to learn
 * the size and go back, then again to fill a pool buffer that the caller must free.
 */
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/ShellLib.h>

namespace {

constexpr CHAR16 kByteOrderMark = 0xFEFF;

// At the start of a file a byte-order mark chooses UCS-2 and is consumed; anything else is ASCII and stays.
VOID DetectEncoding(SHELL_FILE_HANDLE Handle, BOOLEAN *Ascii) {
  UINT64 Position = 0;
  gShellProtocolInstance->GetFilePosition(Handle, &Position);
  // Away from the start the flag stays as the caller passed it, so it must still hold what the
  // first read found.
  if (Position != 0) {
    return;
  }
  CHAR16 Mark = 0;
  UINTN Size = sizeof(Mark);
  const EFI_STATUS Status = gShellProtocolInstance->ReadFile(Handle, &Size, &Mark);
  ASSERT_EFI_ERROR(Status);
  *Ascii = Size == sizeof(Mark) && Mark == kByteOrderMark ? FALSE : TRUE;
  if (*Ascii) {
    gShellProtocolInstance->SetFilePosition(Handle, 0);
  }
}

}  // namespace

EFI_STATUS EFIAPI ShellFileHandleReadLine(IN SHELL_FILE_HANDLE Handle, IN OUT CHAR16 *Buffer OPTIONAL,
                                          IN OUT UINTN *Size, IN BOOLEAN Truncate, IN OUT BOOLEAN *Ascii) {
  if (Handle == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // An odd size would put the NUL half outside the buffer.
  ASSERT(*Size % sizeof(CHAR16) == 0);
  if (Buffer == nullptr) {
    ASSERT(*Size == 0);
  } else {
    Buffer[0] = u'\0';
  }
  UINT64 Start = 0;
  // Taken before a mark is consumed, so a retry from here detects the encoding again.
  gShellProtocolInstance->GetFilePosition(Handle, &Start);
  DetectEncoding(Handle, Ascii);
  EFI_STATUS Status = EFI_SUCCESS;
  UINTN Count = 0;
  for (;;) {
    CHAR16 Char = 0;
    UINTN CharSize = *Ascii ? 1 : sizeof(CHAR16);
    Status = gShellProtocolInstance->ReadFile(Handle, &CharSize, &Char);
    if (EFI_ERROR(Status) || CharSize == 0 || Char == u'\n') {
      Status = EFI_ERROR(Status) ? Status : CharSize == 0 ? EFI_END_OF_FILE : EFI_SUCCESS;
      break;
    }
    // Counting goes on past a full buffer to learn the whole length: "abc" needs (3 + 1) * 2 = 8
    // bytes.
    if ((Count + 1) * sizeof(CHAR16) < *Size) {
      Buffer[Count] = Char;
      Buffer[Count + 1] = u'\0';
    }
    ++Count;
  }
  if ((Count + 1) * sizeof(CHAR16) > *Size) {
    *Size = (Count + 1) * sizeof(CHAR16);
    if (!Truncate) {
      gShellProtocolInstance->SetFilePosition(Handle, Start);
    } else {
      DEBUG_MSG(DebugLevelWarning, "The line was truncated in ShellFileHandleReadLine");
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  // A null buffer comes with size 0 and has already returned above, so StrLen has text to measure.
  for (UINTN Length = StrLen(Buffer); Length > 0 && Buffer[Length - 1] == u'\r'; --Length) {
    Buffer[Length - 1] = u'\0';
  }
  return Status;
}

CHAR16 *EFIAPI ShellFileHandleReadLineCopy(IN SHELL_FILE_HANDLE Handle, IN OUT BOOLEAN *Ascii) {
  UINTN Size = 0;
  EFI_STATUS Status = ShellFileHandleReadLine(Handle, nullptr, &Size, FALSE, Ascii);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  CHAR16 *Line = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (Line == nullptr) {
    return nullptr;
  }
  Status = ShellFileHandleReadLine(Handle, Line, &Size, FALSE, Ascii);
  // A last line without a newline ends in EFI_END_OF_FILE but has text and counts; a blank line
  // gives an empty string, not null.
  if (Status == EFI_SUCCESS || (Status == EFI_END_OF_FILE && Line[0] != u'\0')) {
    return Line;
  }
  PoolFree(Line);
  return nullptr;
}
