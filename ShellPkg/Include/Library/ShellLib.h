// The shell library: how a command reaches the shell that runs it (the bound protocols), its arguments
// parsed against a flag table, its output printed with colour escapes, and shared path and string helpers.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Protocol/Shell.h>
#include <Protocol/ShellParameters.h>
#include <Uefi/UefiInternalFormRepresentation.h>

extern EFI_SHELL_PROTOCOL *gShellProtocolInstance;
extern EFI_SHELL_PARAMETERS_PROTOCOL *gShellParametersInstance;

// Binding (the older shell's interfaces are not bound by this shell: see ShellLibBindProtocols).
EFI_STATUS EFIAPI ShellLibBindProtocols(IN EFI_HANDLE ImageHandle);
EFI_STATUS EFIAPI ShellLibReleaseProtocols(IN EFI_HANDLE ImageHandle);
EFI_STATUS EFIAPI ShellLibReinitialize();
CONST CHAR16 *EFIAPI ShellLibGetCurDir(IN CONST CHAR16 *DeviceName OPTIONAL);
CONST CHAR16 *EFIAPI ShellLibGetEnv(IN CONST CHAR16 *Name);
BOOLEAN EFIAPI ShellLibCheckExecutionBreak();

// File functions of the bound shell (the file-handle helpers when none is bound). The close and delete
// calls take the handle's variable and leave it as it was.
EFI_FILE_INFO *EFIAPI ShellLibGetFileInfo(IN SHELL_FILE_HANDLE FileHandle);
EFI_STATUS EFIAPI ShellLibReadFile(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *ReadSize, OUT VOID *Buffer);
EFI_STATUS EFIAPI ShellLibWriteFile(IN SHELL_FILE_HANDLE FileHandle, IN OUT UINTN *BufferSize, IN VOID *Buffer);
EFI_STATUS EFIAPI ShellLibGetFileSize(IN SHELL_FILE_HANDLE FileHandle, OUT UINT64 *Size);
EFI_STATUS EFIAPI ShellLibSetFilePosition(IN SHELL_FILE_HANDLE FileHandle, IN UINT64 Position);
EFI_STATUS EFIAPI ShellLibCloseFile(IN SHELL_FILE_HANDLE *FileHandle);
EFI_STATUS EFIAPI ShellLibDeleteFile(IN SHELL_FILE_HANDLE *FileHandle);

// Files by name through the bound shell (EFI_UNSUPPORTED when none is bound).
EFI_STATUS EFIAPI ShellLibOpenFileByName(IN CONST CHAR16 *FileName, OUT SHELL_FILE_HANDLE *FileHandle,
                                         IN UINT64 OpenMode, IN UINT64 Attributes);
EFI_STATUS EFIAPI ShellLibCreateDirectory(IN CONST CHAR16 *DirectoryName, OUT SHELL_FILE_HANDLE *FileHandle);
EFI_STATUS EFIAPI ShellLibDeleteFileByName(IN CONST CHAR16 *FileName);
// EFI_SUCCESS for a file, EFI_NOT_FOUND for a directory, else why it did not open.
EFI_STATUS EFIAPI ShellLibIsFile(IN CONST CHAR16 *Name);
// EFI_SUCCESS for a directory (or a mapped volume's root), EFI_NOT_FOUND for a file, else why it did not open.
EFI_STATUS EFIAPI ShellLibIsDirectory(IN CONST CHAR16 *DirName);
// The files Arg names (wildcards allowed, quotes removed), opened with OpenMode and without duplicates;
// EFI_NOT_FOUND with *ListHead NULL when none.
EFI_STATUS EFIAPI ShellLibOpenFileList(IN CONST CHAR16 *Arg, IN UINT64 OpenMode, IN OUT EFI_SHELL_FILE_INFO **ListHead);
EFI_STATUS EFIAPI ShellLibFreeFileList(IN EFI_SHELL_FILE_INFO **ListHead);
// Opens an entry of the listing of the directory ParentFullName into Entry's handle and status; a full name
// without a map name first gets the parent's (so it is not looked up on the current volume).
EFI_STATUS EFIAPI ShellLibOpenDirEntry(IN CONST CHAR16 *ParentFullName, IN OUT EFI_SHELL_FILE_INFO *Entry,
                                       IN UINT64 OpenMode);
EFI_STATUS EFIAPI ShellLibFileExists(IN CONST CHAR16 *Name);
// The full name of the file as given, in the current directory or along path (in pool), or NULL.
CHAR16 *EFIAPI ShellLibFindFileInPath(IN CONST CHAR16 *FileName);
// As ShellLibFindFileInPath, then with ".NSH" and with ".EFI" appended.
CHAR16 *EFIAPI ShellLibFindFileWithExtensions(IN CONST CHAR16 *FileName);

// Lines of a text file read through the shell protocol: UCS-2 after a byte-order mark at the start, else ASCII.
EFI_STATUS EFIAPI ShellFileHandleReadLine(IN SHELL_FILE_HANDLE Handle, IN OUT CHAR16 *Buffer OPTIONAL,
                                          IN OUT UINTN *Size, IN BOOLEAN Truncate, IN OUT BOOLEAN *Ascii);
CHAR16 *EFIAPI ShellFileHandleReadLineCopy(IN SHELL_FILE_HANDLE Handle, IN OUT BOOLEAN *Ascii);

// Path and string helpers.
// "." or "..", the entries of a directory listing that name no file of its own.
inline BOOLEAN ShellIsDotName(IN CONST CHAR16 *Name) {
  return Name != nullptr && Name[0] == u'.' && (Name[1] == u'\0' || (Name[1] == u'.' && Name[2] == u'\0'));
}
CHAR16 *EFIAPI ShellPathCleanUp(IN OUT CHAR16 *Path);
BOOLEAN EFIAPI ShellPathDropLastItem(IN OUT CHAR16 *Path);
EFI_STATUS EFIAPI ShellStrDupWithoutQuotes(IN CONST CHAR16 *Source, OUT CHAR16 **Copy);
CHAR16 *EFIAPI ShellStrAppendGrow(IN OUT CHAR16 **Destination, IN OUT UINTN *CurrentSize OPTIONAL,
                                  IN CONST CHAR16 *Source, IN UINTN Count);
// A pool text grown piece by piece with ShellStrAppendGrow; one failed append spoils the whole text.
struct ShellGrowingText {
  CHAR16 *Text = nullptr;
  UINTN Size = 0;
  BOOLEAN Complete = TRUE;

  VOID Append(CONST CHAR16 *Piece) {
    if (Piece[0] != u'\0') {
      Complete = Complete && ShellStrAppendGrow(&Text, &Size, Piece, 0) != nullptr;
    }
  }
  // The text (NULL when nothing was appended), or NULL after a failed append; the caller owns it.
  CHAR16 *Take() {
    if (!Complete && Text != nullptr) {
      PoolFree(Text);
      Text = nullptr;
    }
    return Text;
  }
};
EFI_STATUS EFIAPI ShellStrCopyReplace(IN CONST CHAR16 *SourceString, IN OUT CHAR16 *NewString, IN UINTN NewSize,
                                      IN CONST CHAR16 *FindTarget, IN CONST CHAR16 *ReplaceWith,
                                      IN BOOLEAN SkipEscaped);

// Parameter packages against flag tables.
enum SHELL_FLAG_KIND : UINT32 {
  ShellFlagPlain = 0,
  ShellFlagValue = 1,
  ShellFlagPositional = 2,
  ShellFlagPrefixed = 3,
  ShellFlagTwoValues = 4,
  ShellFlagRestValues = 5,
  ShellFlagTimeValue = 6,
};

struct SHELL_FLAG_ITEM {
  CONST CHAR16 *Name;
  SHELL_FLAG_KIND Kind;
};

struct SHELL_ARG_ENTRY {
  EFI_LIST_ENTRY Link;
  CHAR16 *Name;
  SHELL_FLAG_KIND Kind;
  CHAR16 *Value;
  UINTN Position;
};

using SHELL_ARG_PACKAGE = EFI_LIST_ENTRY;

EFI_STATUS EFIAPI ShellArgsParse(IN CONST SHELL_FLAG_ITEM *CheckList, OUT SHELL_ARG_PACKAGE **CheckPackage,
                                 OUT CHAR16 **ProblemParam OPTIONAL, IN BOOLEAN NumbersAreValues);
EFI_STATUS EFIAPI ShellArgsParseArgv(IN CONST SHELL_FLAG_ITEM *CheckList, OUT SHELL_ARG_PACKAGE **CheckPackage,
                                     OUT CHAR16 **ProblemParam OPTIONAL, IN CONST CHAR16 *CONST *Argv, IN UINTN Argc,
                                     IN BOOLEAN NumbersAreValues);
VOID EFIAPI ShellArgsFree(IN SHELL_ARG_PACKAGE *Package OPTIONAL);
BOOLEAN EFIAPI ShellArgsHasFlag(IN CONST SHELL_ARG_PACKAGE *Package, IN CONST CHAR16 *Key);
CONST CHAR16 *EFIAPI ShellArgsGetValue(IN CONST SHELL_ARG_PACKAGE *Package, IN CONST CHAR16 *Key);
CONST CHAR16 *EFIAPI ShellArgsGetPositional(IN CONST SHELL_ARG_PACKAGE *Package, IN UINTN Position);
UINTN EFIAPI ShellArgsCountPositional(IN CONST SHELL_ARG_PACKAGE *Package OPTIONAL);

// Words and numbers.
BOOLEAN EFIAPI ShellArgIsFlag(IN CONST CHAR16 *Name, IN BOOLEAN NumbersAreValues, IN BOOLEAN TimeNumbers);
BOOLEAN EFIAPI ShellIsNumberText(IN CONST CHAR16 *String, IN BOOLEAN ForceHex, IN BOOLEAN StopAtSpace,
                                 IN BOOLEAN TimeNumbers);
BOOLEAN EFIAPI ShellIsHexDigitChar(IN CHAR16 Char);
EFI_STATUS EFIAPI ShellTextToUint64(IN CONST CHAR16 *String, OUT UINT64 *Value OPTIONAL, IN BOOLEAN ForceHex,
                                    IN BOOLEAN StopAtSpace);
UINTN EFIAPI ShellTextToUintn(IN CONST CHAR16 *String);
BOOLEAN EFIAPI ShellIsValidNumber(IN CONST CHAR16 *String, IN BOOLEAN ForceHex);

// Printing to the running command's standard output, with the colour escapes %N %E %H %B %V.
inline constexpr UINTN SHELL_PRINT_BUFFER_BYTES = 16000;
EFI_STATUS EFIAPI ShellPrintWithColorCodes(IN INT32 Col, IN INT32 Row, IN CONST CHAR16 *Format, IN VA_LIST Marker);
EFI_STATUS EFIAPI ShellPrintHiiAt(IN INT32 Col, IN INT32 Row, IN CONST CHAR8 *Language OPTIONAL,
                                  IN EFI_STRING_ID HiiFormatStringId, IN EFI_HII_HANDLE HiiFormatHandle, ...);
EFI_STATUS EFIAPI ShellPrintAt(IN INT32 Col, IN INT32 Row, IN CONST CHAR16 *Format, ...);
EFI_STATUS EFIAPI ShellWriteStdOut(IN CONST CHAR16 *String);

// Hex dumps, 16 bytes a line: printed (with an indent and a start offset) or added to a pool text.
VOID EFIAPI ShellPrintHexDump(IN UINTN Indent, IN UINTN Offset, IN UINTN DataSize, IN CONST VOID *UserData);
CHAR16 *EFIAPI ShellHexDumpToString(IN CHAR16 *Buffer OPTIONAL, IN UINTN DataSize, IN CONST VOID *UserData);

// Prompts: a question, keys read from the console and echoed, and an answer record or a text in pool.
enum SHELL_PROMPT_KIND : UINT32 {
  ShellPromptYesNo = 0,
  ShellPromptYesNoCancel = 1,
  ShellPromptFreeText = 2,
  ShellPromptQuitContinue = 3,
  ShellPromptYesNoAllCancel = 4,
  ShellPromptEnterToContinue = 5,
  ShellPromptAnyKeyToContinue = 6,
};

enum SHELL_PROMPT_ANSWER : UINT32 {
  ShellAnswerYes = 0,
  ShellAnswerNo = 1,
  ShellAnswerCancel = 2,
  ShellAnswerQuit = 3,
  ShellAnswerContinue = 4,
  ShellAnswerAll = 5,
  ShellAnswerNone = 6,
};

EFI_STATUS EFIAPI ShellPromptForAnswer(IN SHELL_PROMPT_KIND Kind, IN CONST CHAR16 *Prompt OPTIONAL,
                                       IN OUT VOID **Response OPTIONAL);
EFI_STATUS EFIAPI ShellPromptForAnswerHii(IN SHELL_PROMPT_KIND Kind, IN EFI_STRING_ID HiiFormatStringId,
                                          IN EFI_HII_HANDLE HiiFormatHandle, IN OUT VOID **Response OPTIONAL);
