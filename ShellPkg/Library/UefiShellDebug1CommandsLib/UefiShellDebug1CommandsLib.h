// What the diagnostic commands share: the rows of the command table, the string package with its common
// messages, the argument frame of a handler and the small helpers of the editors and viewers.
//
// A command joins the library with its own folder (sources, a CMakeLists adding them to this library, a header
// with its handler and its string table) and one row in the command table of UefiShellDebug1CommandsLib.cpp.
// Its strings are merged into the one package at build time; two strings of one id stop the build.
#pragma once

#include <Library/BaseLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

// The messages more than one command prints; each command's own strings come with it.
enum : EFI_STRING_ID {
  STR_DEBUG1_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM = 522,
  STR_GEN_PARAM_INV = 523,
  STR_GEN_DUPLICATE = 524,
  STR_GEN_NO_VALUE = 525,
  STR_GEN_TOO_FEW = 526,
  STR_GEN_TOO_MANY = 527,
  STR_GEN_PCIRBIO_NF = 528,
  STR_GEN_PCIRBIO_ER = 529,
  STR_GEN_PARAM_INVALID = 530,
  STR_GEN_OUT_MEM = 533,
  STR_GEN_FILE_OPEN_FAIL = 535,
  STR_GEN_NO_CWD = 537,
  STR_GEN_SFO_HEADER = 539,
  STR_GEN_FILE_NF = 541,
  STR_GEN_IS_DIR = 542,
  STR_GEN_FILE_NOT_SPEC = 544,
  STR_GEN_FILE_WRITE_FAIL = 545,
  STR_GEN_FILE_READ_FAIL = 546,
};

inline constinit EFI_GUID gShellDebug1HiiGuid = {
    0x25f200aa, 0xd3cb, 0x470a, {0xbf, 0x51, 0xe7, 0xd1, 0x62, 0xd2, 0x2e, 0x6f}};

// The handle of the published package; NULL before the constructor and after the destructor.
extern EFI_HII_HANDLE gDebug1PackageHandle;

// A command's strings: (id, text) pairs in rising id order.
struct DEBUG1_STRINGS {
  template <UINTN N>
  constexpr DEBUG1_STRINGS(const HiiBuild::StringEntry (&Strings)[N]) : Entries(Strings), Count(N) {}
  constexpr DEBUG1_STRINGS() : Entries(nullptr), Count(0) {}

  const HiiBuild::StringEntry *Entries;
  UINTN Count;
};

// One row of the command table: registered at level 0 under "Debug1", able to change lasterror.
struct DEBUG1_COMMAND {
  CONST CHAR16 *Name;
  SHELL_RUN_COMMAND Handler;
  EFI_STRING_ID HelpStringId;
  DEBUG1_STRINGS Strings;
};

// Parses against Table (see ShellCommandWithArguments) with the library's unknown-flag message, runs Body
// with the package and frees it.
template <typename Body>
SHELL_STATUS Debug1WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, IN BOOLEAN NumbersAreValues,
                                 Body &&Run) {
  return ShellCommandWithArguments(Command, Table, NumbersAreValues, gDebug1PackageHandle, STR_GEN_PROBLEM, Run);
}

CONST CHAR16 *EFIAPI Debug1ManFileName();

// A pool name "NewFile%d.%s" that names no file yet, for the first free number below 10000; NULL when none is
// free, when a lookup fails for another reason than "not found", or without memory.
CHAR16 *EditorPickNewFileName(IN CONST CHAR16 *Extension);
// Whether Name may name a file to open or save: a last component of 1 to 255 characters and no control
// character, '"', '*', '/', '<', '>', '?' or '|' anywhere.
BOOLEAN EditorFileNameIsValid(IN CONST CHAR16 *Name);
// Paints screen row Row (from 1) with blanks up to LastCol; the bottom-right cell is never written, since that
// scrolls the console.
VOID EditorBlankRow(IN UINTN Row, IN UINTN LastCol, IN UINTN LastRow);
// The table the system table's configuration array holds under TableGuid; *Table is untouched when none does.
EFI_STATUS Debug1FindConfigTable(IN CONST EFI_GUID *TableGuid, OUT VOID **Table);
