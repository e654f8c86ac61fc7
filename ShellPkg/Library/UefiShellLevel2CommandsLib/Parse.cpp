/*
 * Prints one column from the rows of a table in comma-separated shell output, read from a file or
 * from redirected standard input. The command first probes standard input, because that decides
 * how many arguments it expects and where they start. ParseInput then skips to the wanted block
 * and walks its rows, and PrintColumn and PrintField cut out and clean the value in the line's own
 * buffer.
 */
#include <Internal/ShellPool.h>
#include <Library/FileHandleLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "Level2Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kParseFlags[] = {{u"-i", ShellFlagValue}, {u"-s", ShellFlagValue}, {nullptr, ShellFlagPlain}};

constexpr CONST CHAR16 *kBlockStart = u"ShellCommand,";
// The quote is part of the separator, so a comma inside a quoted field does not split it.
constexpr CONST CHAR16 *kSeparator = u",\"";

BOOLEAN StartsWith(CONST CHAR16 *Text, CONST CHAR16 *Prefix) {
  return StrnCompare(Text, Prefix, StrLen(Prefix)) == 0;
}

// Standard input carries data for parse when it holds a character that can be put back: the console, which
// cannot go back, is never read (a read there would wait for typing).
BOOLEAN StandardInputHasData(SHELL_FILE_HANDLE *Input) {
  if (EFI_ERROR(ShellLibOpenFileByName(u">i", Input, EFI_FILE_MODE_READ, 0))) {
    return FALSE;
  }
  UINT64 Position = 0;
  // The console fails this call, which keeps it from reaching the read below.
  if (EFI_ERROR(gShellProtocolInstance->GetFilePosition(*Input, &Position))) {
    return FALSE;
  }
  CHAR16 Char = 0;
  UINTN Size = sizeof(Char);
  const BOOLEAN Data = !EFI_ERROR(ShellLibReadFile(*Input, &Size, &Char)) && Size == sizeof(Char);
  // Puts the probed character back, so that ParseInput starts at the same place as the probe did.
  ShellLibSetFilePosition(*Input, Position);
  return Data;
}

// The field in its quotes with its escapes undone: "^^" is '^', "^"" is '"'.
VOID PrintField(CHAR16 *Field) {
  while (*Field == u' ') {
    ++Field;
  }
  if (*Field == u'"') {
    ++Field;
  }
  // The outer quotes come off before the escapes are undone, while an inner quote still has its
  // '^' and cannot be confused with them.
  UINTN Length = StrLen(Field);
  if (Length != 0 && Field[Length - 1] == u'"') {
    Field[--Length] = u'\0';
  }
  CHAR16 *Out = Field;
  // Decoding in place works because Out never gets ahead of In. The field "a^"b" prints as a"b,
  // and a '^' before another character stays.
  for (CHAR16 *In = Field; *In != u'\0'; In++) {
    if (In[0] == u'^' && (In[1] == u'^' || In[1] == u'"')) {
      ++In;
    }
    *Out++ = *In;
  }
  *Out = u'\0';
  ShellPrintAt(-1, -1, u"%s\r\n", Field);
}

// Prints the Column-th field of a row (1 is the table name); SHELL_INVALID_PARAMETER when the row ends one
// field short of it.
SHELL_STATUS PrintColumn(CHAR16 *Line, UINTN Column) {
  CHAR16 *Field = Line;
  // In the row T,"1","abc", column 2 takes one step and prints 1, and column 3 takes two and
  // prints abc. Column 4 finds no further separator on its last step and is reported; column 5
  // runs out a step earlier and gives success without output.
  for (UINTN Step = 2; Step <= Column; Step++) {
    CHAR16 *Next = *Field != u'\0' ? StrStr(Field, kSeparator) : nullptr;
    if (Next == nullptr) {
      if (*Field != u'\0' && Step == Column) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gShellLevel2HiiHandle, u"parse", u"Column Index");
        return SHELL_INVALID_PARAMETER;
      }
      return SHELL_SUCCESS;
    }
    // Only the comma is passed, so Field starts at its opening quote and the next search cannot
    // find the same separator again.
    Field = Next + 1;
  }
  if (CHAR16 *End = StrStr(Field, kSeparator); End != nullptr) {
    *End = u'\0';
  }
  PrintField(Field);
  return SHELL_SUCCESS;
}

struct ParseRequest {
  CONST CHAR16 *Table;
  UINTN Column;
  // TRUE when -i is not given; Instance is then not looked at.
  BOOLEAN EveryInstance;
  // Counted from 1 among the table's rows in the block; 0 selects no row.
  UINTN Instance;
  // How many block start lines to read past, 1 without -s; with 0, rows are read from the top of
  // the input.
  UINTN Block;
  BOOLEAN FromStandardInput;
};

// The next line in pool, NULL at the end of the input.
CHAR16 *NextLine(SHELL_FILE_HANDLE Input, BOOLEAN *Ascii) {
  return ShellFileHandleAtEnd(Input) ? nullptr : ShellFileHandleReadLineCopy(Input, Ascii);
}

SHELL_STATUS ParseInput(SHELL_FILE_HANDLE Input, CONST ParseRequest &Request) {
  BOOLEAN Ascii = FALSE;
  for (UINTN Blocks = 0; Blocks < Request.Block;) {
    CHAR16 *Line = NextLine(Input, &Ascii);
    ShellPoolGuard Guard{Line};
    // An empty line ends the search on standard input, while in a file it may separate blocks and
    // is passed over.
    if (Line == nullptr || (Line[0] == u'\0' && Request.FromStandardInput)) {
      return SHELL_SUCCESS;
    }
    Blocks += StartsWith(Line, kBlockStart) ? 1 : 0;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  UINTN Rows = 0;
  for (;;) {
    CHAR16 *Line = NextLine(Input, &Ascii);
    ShellPoolGuard Guard{Line};
    // The block ends at an empty line, at the next block's start or with the input, so rows of
    // later blocks are not counted.
    if (Line == nullptr || Line[0] == u'\0' || StartsWith(Line, kBlockStart)) {
      return Status;
    }
    if (!StartsWith(Line, Request.Table)) {
      continue;
    }
    ++Rows;
    // Column 0 is kept away from PrintColumn, which would print the table name for it. A row that
    // is too short sets the status, but the rows after it are still read.
    if ((Request.EveryInstance || Rows == Request.Instance) && Request.Column != 0 &&
        PrintColumn(Line, Request.Column) != SHELL_SUCCESS) {
      Status = SHELL_INVALID_PARAMETER;
    }
  }
}

SHELL_STATUS ParseNamed(CONST CHAR16 *FileName, CONST ParseRequest &Request) {
  SHELL_FILE_HANDLE Input = nullptr;
  if (EFI_ERROR(ShellLibOpenFileByName(FileName, &Input, EFI_FILE_MODE_READ, 0))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gShellLevel2HiiHandle, u"parse", FileName);
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS Status = SHELL_NOT_FOUND;
  if (IsDirectoryHandle(static_cast<EFI_FILE_HANDLE>(Input)) == EFI_SUCCESS) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NOT_FILE, gShellLevel2HiiHandle, u"parse", FileName);
  } else {
    Status = ParseInput(Input, Request);
  }
  ShellLibCloseFile(&Input);
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunParse(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(u"parse", kParseFlags, [](SHELL_ARG_PACKAGE *Package) {
    SHELL_FILE_HANDLE StandardInput = nullptr;
    const BOOLEAN FromStandardInput = StandardInputHasData(&StandardInput);
    // The count includes the command's own name: "parse file table 2" has 4, and without the file
    // name 3 are left.
    const UINTN Needed = FromStandardInput ? 3 : 4;
    const UINTN Count = ShellArgsCountPositional(Package);
    if (Count != Needed) {
      ShellPrintHiiAt(-1, -1, nullptr, Count < Needed ? STR_GEN_TOO_FEW : STR_GEN_TOO_MANY, gShellLevel2HiiHandle,
                      u"parse");
      return SHELL_INVALID_PARAMETER;
    }
    const UINTN First = FromStandardInput ? 1 : 2;
    CONST CHAR16 *Instance = ShellArgsGetValue(Package, u"-i");
    CONST CHAR16 *Block = ShellArgsGetValue(Package, u"-s");
    const ParseRequest Request{ShellArgsGetPositional(Package, First),
                               ShellTextToUintn(ShellArgsGetPositional(Package, First + 1)),
                               Instance == nullptr,
                               Instance != nullptr ? ShellTextToUintn(Instance) : 0,
                               Block != nullptr ? ShellTextToUintn(Block) : 1,
                               FromStandardInput};
    return FromStandardInput ? ParseInput(StandardInput, Request)
                             : ParseNamed(ShellArgsGetPositional(Package, 1), Request);
  });
}
