/*
 * Prints files to standard output as text, reading them as single bytes or as two-byte characters.
 * The flags choose the reading for the whole command; without one, TypeOneFile decides it for each
 * file from its first two bytes. Data goes in chunks from the file through PutChunk and
 * PutCharacter, which make it displayable, into a TypeOutput that gathers it and must be flushed
 * at the end.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/FileHandleLib.h>

#include "Level3Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kTypeFlags[] = {{u"-a", ShellFlagPlain}, {u"-u", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// The size is even, so a two-byte character is not split between two full chunks.
constexpr UINTN kChunkBytes = 4096;

enum class TextMode { Undecided, Ascii, Ucs2 };

// Characters gathered and written in pieces, so that no piece outgrows the print buffer.
struct TypeOutput {
  static constexpr UINTN kPiece = 512;
  // Put flushes as soon as Length reaches 512, so the NUL goes no further than index 512, inside
  // the array.
  CHAR16 Text[kPiece + 3] = {};
  UINTN Length = 0;

  VOID Flush() {
    if (Length != 0) {
      Text[Length] = u'\0';
      ShellWriteStdOut(Text);
      Length = 0;
    }
  }
  VOID Put(CHAR16 Char) {
    Text[Length++] = Char;
    if (Length >= kPiece) {
      Flush();
    }
  }
};

// One character as type shows it: a bare line feed gets its carriage return, other control characters (and
// in ASCII what is not printable) become dots.
VOID PutCharacter(TypeOutput *Out, CHAR16 Char, CHAR16 Previous, BOOLEAN Ascii) {
  // A line feed after "a" is written as carriage return and line feed, while one that already
  // follows a carriage return gets no second one.
  if (Char == u'\n') {
    if (Previous != u'\r') {
      Out->Put(u'\r');
    }
    Out->Put(u'\n');
  } else if (Char == u'\r') {
    // Tested before the range check below, which would turn it into a dot.
    Out->Put(Char);
  } else if (Char < 0x20 || (Ascii && Char > 0x7e)) {
    Out->Put(u'.');
  } else {
    Out->Put(Char);
  }
}

VOID PutChunk(TypeOutput *Out, CONST UINT8 *Bytes, UINTN Size, TextMode Mode) {
  CHAR16 Previous = 0;
  if (Mode == TextMode::Ascii) {
    for (UINTN Index = 0; Index < Size; Index++) {
      PutCharacter(Out, Bytes[Index], Previous, TRUE);
      Previous = Bytes[Index];
    }
    return;
  }
  // An odd last byte has no partner and is left out.
  for (UINTN Index = 0; Index + 1 < Size; Index += 2) {
    // The low byte comes first: 0x41 0x00 gives 0x0041, the letter A.
    const CHAR16 Char = CHAR16(Bytes[Index] | (Bytes[Index + 1] << 8));
    if (Index == 0 && Char == 0xfeff) {
      continue;
    }
    PutCharacter(Out, Char, Previous, FALSE);
    Previous = Char;
  }
}

// Copies one open file to standard output as text; FALSE after a read error (already reported).
BOOLEAN TypeOneFile(EFI_SHELL_FILE_INFO *File, TextMode Mode) {
  auto *Buffer = static_cast<UINT8 *>(PoolAllocZero(kChunkBytes));
  ShellPoolGuard Guard{Buffer};
  if (Buffer == nullptr || EFI_ERROR(ShellLibSetFilePosition(File->Handle, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_ERR_FILE, gShellLevel3HiiHandle, u"type", File->FileName);
    return FALSE;
  }
  TypeOutput Out;
  EFI_STATUS Status = EFI_SUCCESS;
  // Size is the room on the way in and the bytes read on the way out, so a short read ends the
  // loop. A file of 5000 bytes takes reads of 4096 and 904; one of exactly 4096 needs a second
  // read, which returns 0.
  for (UINTN Size = kChunkBytes; Size == kChunkBytes;) {
    SetMem(Buffer, kChunkBytes, 0);
    Status = ShellLibReadFile(File->Handle, &Size, Buffer);
    if (EFI_ERROR(Status)) {
      break;
    }
    // Decided on the first chunk and then kept, since the later ones do not carry the mark.
    if (Mode == TextMode::Undecided) {
      Mode = Size >= 2 && Buffer[0] == 0xff && Buffer[1] == 0xfe ? TextMode::Ucs2 : TextMode::Ascii;
    }
    PutChunk(&Out, Buffer, Size, Mode);
    if (ShellLibCheckExecutionBreak()) {
      break;
    }
  }
  // Runs after a read error or a break too, so the text gathered before it still appears.
  Out.Flush();
  ShellWriteStdOut(u"\r\n");
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_ERR_FILE, gShellLevel3HiiHandle, u"type", File->FileName);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunType(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(u"type", kTypeFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    const BOOLEAN Ascii = ShellArgsHasFlag(Package, u"-a");
    const BOOLEAN Unicode = ShellArgsHasFlag(Package, u"-u");
    if (Ascii && Unicode) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel3HiiHandle, u"type", u"-a & -u");
      return SHELL_INVALID_PARAMETER;
    }
    // TypeOneFile gets its own copy of the mode, so what it decides for one file does not carry
    // over to the next.
    const TextMode Mode = Ascii ? TextMode::Ascii : Unicode ? TextMode::Ucs2 : TextMode::Undecided;
    return Level3ForEachListedFile(u"type", Package, EFI_FILE_MODE_READ, STR_GEN_FILE_OPEN,
                                   [Mode](EFI_SHELL_FILE_INFO *File, SHELL_STATUS *Status) {
                                     if (IsDirectoryHandle(static_cast<EFI_FILE_HANDLE>(File->Handle)) == EFI_SUCCESS) {
                                       ShellPrintHiiAt(-1, -1, nullptr, STR_TYP_ERROR, gShellLevel3HiiHandle, u"type",
                                                       File->FileName);
                                       *Status = SHELL_NOT_FOUND;
                                     } else if (!TypeOneFile(File, Mode)) {
                                       *Status = SHELL_INVALID_PARAMETER;
                                     }
                                   });
  });
}
