/*
 * Holds the shell's static file objects, the NUL file and the three console streams, each a table
 * made of the shared answers plus its own Read and Write. Text written to the output streams goes
 * through WriteText to the console the system table names at that moment; input comes from
 * LineEditorRead. The handlers here ignore This, because these objects keep no state, and closing
 * or deleting them just succeeds. The shared answers serve the memory and environment files as
 * well.
 */
#include "FileHandleWrappers.h"

#include <Library/UefiBootServicesTableLib.h>

#include "FileHandleMembers.h"
#include "LineEditor.h"
#include "Shell.h"

using namespace ShellFileMember;

namespace {

constexpr CHAR16 kByteOrderMark = 0xFEFF;
constexpr UINTN kChunkCharacters = 128;

// Success with 0 bytes means end of file to a reader.
EFI_STATUS EFIAPI NulRead(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *BufferSize, OUT VOID *) {
  *BufferSize = 0;
  return EFI_SUCCESS;
}
// *BufferSize stays as given, so the writer sees all its bytes accepted.
EFI_STATUS EFIAPI NulWrite(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *, IN VOID *) {
  return EFI_SUCCESS;
}

// The text goes out in NUL-terminated pieces and never beyond BufferSize, so a writer that hands over text
// without a NUL is not read past its end.
EFI_STATUS WriteText(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console, CONST CHAR16 *Text, UINTN Characters) {
  CHAR16 Chunk[kChunkCharacters + 1];
  EFI_STATUS Status = EFI_SUCCESS;
  // Each pass sends at least one character, so the loop ends: 300 characters go out as 128, 128
  // and 44.
  while (Characters > 0 && *Text != u'\0' && !EFI_ERROR(Status)) {
    UINTN Count = 0;
    while (Count < kChunkCharacters && Count < Characters && Text[Count] != u'\0') {
      Chunk[Count] = Text[Count];
      ++Count;
    }
    Chunk[Count] = u'\0';
    Status = Console->OutputString(Console, Chunk);
    Text += Count;
    Characters -= Count;
  }
  return Status;
}

EFI_STATUS EFIAPI StdOutWrite(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  if ((ShellInfoObject.ShellInitSettings.Options & ShellOptNoConsoleOut) != 0) {
    return EFI_UNSUPPORTED;
  }
  CONST CHAR16 *Text = static_cast<CONST CHAR16 *>(Buffer);
  UINTN Characters = *BufferSize / sizeof(CHAR16);
  // A mark is dropped only at the very start of a write; testing Characters first keeps an empty
  // buffer from being read.
  if (Characters > 0 && *Text == kByteOrderMark) {
    ++Text;
    --Characters;
  }
  return WriteText(gST->ConOut, Text, Characters);
}

EFI_STATUS EFIAPI StdErrWrite(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *BufferSize, IN VOID *Buffer) {
  return WriteText(gST->StdErr, static_cast<CONST CHAR16 *>(Buffer), *BufferSize / sizeof(CHAR16));
}

}  // namespace

namespace ShellFileMember {

EFI_STATUS EFIAPI NotFoundOpen(IN EFI_FILE_PROTOCOL *, OUT EFI_FILE_PROTOCOL **, IN CHAR16 *, IN UINT64, IN UINT64) {
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI Succeed(IN EFI_FILE_PROTOCOL *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI UnsupportedIo(IN EFI_FILE_PROTOCOL *, IN OUT UINTN *, IN OUT VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedGetPosition(IN EFI_FILE_PROTOCOL *, OUT UINT64 *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedSetPosition(IN EFI_FILE_PROTOCOL *, IN UINT64) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedGetInfo(IN EFI_FILE_PROTOCOL *, IN EFI_GUID *, IN OUT UINTN *, IN OUT VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedSetInfo(IN EFI_FILE_PROTOCOL *, IN EFI_GUID *, IN UINTN, IN VOID *) {
  return EFI_UNSUPPORTED;
}

}  // namespace ShellFileMember

// constinit has the tables filled before any code runs, so no order of initialisation matters.
constinit EFI_FILE_PROTOCOL ShellNulFile = StreamTable(NulRead, NulWrite);
constinit EFI_FILE_PROTOCOL ShellStdInFile = StreamTable(LineEditorRead, UnsupportedIo);
constinit EFI_FILE_PROTOCOL ShellStdOutFile = StreamTable(UnsupportedIo, StdOutWrite);
constinit EFI_FILE_PROTOCOL ShellStdErrFile = StreamTable(UnsupportedIo, StdErrWrite);
