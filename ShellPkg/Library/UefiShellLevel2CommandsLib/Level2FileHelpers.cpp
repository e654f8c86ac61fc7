/*
 * Gathers the steps the file commands share: opening argument patterns into one list, refusing
 * paths that are too deep, renaming a file and asking before an overwrite. Failures of a list open
 * pass through Level2ReportWalkFailure, which prints the message and turns the firmware status
 * into a shell status, so a caller should not report them again. Level2SetFileName differs: it
 * prints nothing and hands back the raw firmware status.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>

#include "Level2FileEngines.h"

namespace {

UINTN CountEntries(EFI_SHELL_FILE_INFO *List) {
  UINTN Count = 0;
  if (List != nullptr) {
    // The list is circular and List is its head, so the walk ends on returning to the head, which
    // is not counted.
    for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link; Link = GetNextNode(&List->Link, Link)) {
      ++Count;
    }
  }
  return Count;
}

}  // namespace

// Appends the matches of positions First to Last, both included, to *List. On failure the entries
// gathered by earlier patterns stay in *List, and releasing them is left to the caller.
SHELL_STATUS Level2OpenEveryPattern(IN CONST CHAR16 *Command, IN CONST SHELL_ARG_PACKAGE *Package, IN UINTN First,
                                    IN UINTN Last, IN UINT64 OpenMode, IN BOOLEAN StopOnBreak,
                                    IN OUT EFI_SHELL_FILE_INFO **List) {
  for (UINTN Position = First; Position <= Last; Position++) {
    // A break ends the loop but still returns SHELL_SUCCESS with what was gathered so far.
    if (StopOnBreak && ShellLibCheckExecutionBreak()) {
      break;
    }
    CONST CHAR16 *Pattern = ShellArgsGetPositional(Package, Position);
    const UINTN Before = CountEntries(*List);
    const EFI_STATUS Status = ShellLibOpenFileList(Pattern, OpenMode, List);
    if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
      return Level2ReportWalkFailure(Command, Pattern, Status);
    }
    // An open can succeed and add nothing, so the count decides: with 3 entries before and 3
    // after, the pattern is reported as not found.
    if (EFI_ERROR(Status) || CountEntries(*List) == Before) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NOT_FOUND, gShellLevel2HiiHandle, Command, Pattern);
      return SHELL_NOT_FOUND;
    }
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS Level2CheckTreeDepth(IN CONST CHAR16 *Command, IN CONST CHAR16 *Path) {
  UINTN Depth = 0;
  for (CONST CHAR16 *Cursor = Path; *Cursor != u'\0'; ++Cursor) {
    // Backslashes are counted, not names: fs0:\a\b has depth 2. A depth equal to the limit still
    // passes.
    Depth += *Cursor == u'\\' ? 1 : 0;
  }
  if (Depth <= kLevel2TreeDepthLimit) {
    return SHELL_SUCCESS;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TREE_TOO_DEEP, gShellLevel2HiiHandle, Command, INT32(kLevel2TreeDepthLimit),
                  Path);
  return EFI_VOLUME_CORRUPTED & ~MAX_BIT;
}

SHELL_STATUS Level2ReportWalkFailure(IN CONST CHAR16 *Command, IN CONST CHAR16 *Path, IN EFI_STATUS Status) {
  if (Status == EFI_OUT_OF_RESOURCES) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, Command);
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_ERR_FILE, gShellLevel2HiiHandle, Command, Path, Status);
  }
  // Firmware errors carry the top bit and shell statuses do not: EFI_OUT_OF_RESOURCES, top bit
  // plus 9, becomes 9. Status must be an error, since EFI_SUCCESS would come out as SHELL_SUCCESS.
  return SHELL_STATUS(Status & ~MAX_BIT);
}

// Finding nothing is a success with *Matches left empty, so callers must test *Matches as well as
// the status.
SHELL_STATUS Level2LookUp(IN CONST CHAR16 *Command, IN CONST CHAR16 *Pattern, IN UINT64 OpenMode,
                          OUT EFI_SHELL_FILE_INFO **Matches) {
  *Matches = nullptr;
  const EFI_STATUS Status = ShellLibOpenFileList(Pattern, OpenMode, Matches);
  if (!EFI_ERROR(Status)) {
    return SHELL_SUCCESS;
  }
  if (*Matches != nullptr) {
    ShellLibFreeFileList(Matches);
  }
  return Status == EFI_NOT_FOUND ? SHELL_SUCCESS : Level2ReportWalkFailure(Command, Pattern, Status);
}

EFI_STATUS Level2SetFileName(IN SHELL_FILE_HANDLE Handle, IN CONST CHAR16 *Name) {
  EFI_FILE_INFO *Current = gShellProtocolInstance->GetFileInfo(Handle);
  ShellPoolGuard CurrentGuard{Current};
  // StrSize counts bytes including the terminator: "a.txt" takes 12, so the record is the 80 fixed
  // bytes plus 12.
  const UINTN Size = SIZE_OF_EFI_FILE_INFO + StrSize(Name);
  auto *Record = static_cast<EFI_FILE_INFO *>(Current != nullptr ? PoolAllocZero(Size) : nullptr);
  ShellPoolGuard RecordGuard{Record};
  if (Record == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Record, Current, SIZE_OF_EFI_FILE_INFO);
  // Must follow the copy, which has just brought in the size of the old record with its old name.
  Record->Size = Size;
  StrCopyS(Record->FileName, (Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16), Name);
  return gShellProtocolInstance->SetFileInfo(Handle, Record);
}

// *Remembered is read before it is written, so the caller must initialise it and pass the same
// variable for each file. All and Cancel stick; a yes or no holds for one file only.
SHELL_PROMPT_ANSWER Level2OverwriteAnswer(IN OUT SHELL_PROMPT_ANSWER *Remembered) {
  if (*Remembered == ShellAnswerAll || *Remembered == ShellAnswerCancel) {
    return *Remembered;
  }
  SHELL_PROMPT_ANSWER *Response = nullptr;
  const EFI_STATUS Status = ShellPromptForAnswerHii(ShellPromptYesNoAllCancel, STR_GEN_OVERWRITE_PROMPT,
                                                    gShellLevel2HiiHandle, reinterpret_cast<VOID **>(&Response));
  const SHELL_PROMPT_ANSWER Answer = !EFI_ERROR(Status) && Response != nullptr ? *Response : ShellAnswerNone;
  ShellFreeIfSet(Response);
  if (Answer == ShellAnswerAll || Answer == ShellAnswerCancel) {
    *Remembered = Answer;
  }
  return Answer;
}

SHELL_STATUS Level2SourcesAndDestination(IN CONST CHAR16 *Command, IN CONST SHELL_ARG_PACKAGE *Package,
                                         OUT UINTN *Values, OUT CONST CHAR16 **Current) {
  *Values = ShellArgsCountPositional(Package) - 1;
  *Current = gShellProtocolInstance->GetCurDir(nullptr);
  if (*Values == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel2HiiHandle, Command);
    return SHELL_INVALID_PARAMETER;
  }
  // With a single value the current directory has to serve as the destination. With two or more,
  // *Current may be null although the call succeeds.
  if (*Values == 1 && *Current == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_CWD, gShellLevel2HiiHandle, Command);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}
