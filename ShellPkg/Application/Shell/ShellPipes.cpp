/*
 * Runs a line with a '|' by cutting it at the bar that ShellFindPipe reports, sending the left
 * part's output to a memory file and then running the rest with that file as input. The SPLIT_LIST
 * record on ShellInfoObject.SplitList holds the two handles of the running stage, and
 * ShellRunningPipe returns the newest record. ShellFindUnknownPipeStage runs no stage; it only
 * expands stages and classifies their first words.
 */
#include "ShellPipes.h"

#include <Internal/ShellPool.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellLib.h>

#include "EscapeScan.h"
#include "FileHandleWrappers.h"
#include "Shell.h"
#include "ShellExpand.h"
#include "ShellParametersProtocol.h"
#include "ShellRunner.h"

namespace {

// "|a" makes an 8-bit pipe; Text is what follows the '|'. The 'a' counts only as a word of its own.
bool IsAsciiMark(CONST CHAR16 *Text) {
  // The letter must touch the bar: "|a sort" is marked, "| a" and "|alias" are not.
  return Text[0] == u'a' && (Text[1] == u' ' || Text[1] == u'\0');
}

CHAR16 *CopyUpTo(CONST CHAR16 *Text, CONST CHAR16 *End) {
  const UINTN Length = UINTN(End - Text);
  auto *Copy = static_cast<CHAR16 *>(PoolAllocZero((Length + 1) * sizeof(CHAR16)));
  if (Copy != nullptr) {
    CopyMem(Copy, Text, Length * sizeof(CHAR16));
  }
  return Copy;
}

// The first word of a stage as the runner would see it, after expansion; an empty stage gives an empty word.
EFI_STATUS StageFirstWord(CONST CHAR16 *Stage, CONST CHAR16 *End, CHAR16 **Word) {
  *Word = nullptr;
  CHAR16 *Copy = CopyUpTo(Stage, End);
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellTrimBlanks(&Copy);
  EFI_STATUS Status = Copy[0] != u'\0' ? ShellExpandCommandLine(&Copy) : EFI_SUCCESS;
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(Copy);
    return Status;
  }
  *Word = static_cast<CHAR16 *>(PoolAllocZero(StrSize(Copy)));
  if (*Word == nullptr) {
    PoolFree(Copy);
    return EFI_OUT_OF_RESOURCES;
  }
  CONST CHAR16 *Walker = Copy;
  // The result can be ignored: Word was zeroed, so a failure such as an unclosed quote leaves it
  // empty, which the caller passes over.
  ShellTakeParameter(&Walker, *Word, StrSize(Copy), TRUE);
  PoolFree(Copy);
  return EFI_SUCCESS;
}

// The left stage runs into the memory file, which the right part then reads from its start.
EFI_STATUS RunStages(SPLIT_LIST *Record, CONST CHAR16 *Left, CONST CHAR16 *Right) {
  EFI_STATUS Status = ShellRunCommandLine(Left, nullptr);
  // The memory file changes sides even when the left stage failed, because ShellRunPipe closes
  // whatever SplitStdIn holds, and that must not be the caller's own input.
  Record->SplitStdIn = Record->SplitStdOut;
  Record->SplitStdOut = nullptr;
  // Writing left the position at the end, where the right part would find nothing to read.
  gShellProtocolInstance->SetFilePosition(Record->SplitStdIn, 0);
  return EFI_ERROR(Status) ? Status : ShellRunCommandLine(Right, nullptr);
}

}  // namespace

SPLIT_LIST *ShellRunningPipe() {
  EFI_LIST_ENTRY *Head = &ShellInfoObject.SplitList;
  // The cast relies on Link being the first member of SPLIT_LIST.
  return IsListEmpty(Head) ? nullptr : reinterpret_cast<SPLIT_LIST *>(GetFirstNode(Head));
}

EFI_STATUS ShellFindUnknownPipeStage(IN CONST CHAR16 *CmdLine, OUT CHAR16 **UnknownWord) {
  *UnknownWord = nullptr;
  for (CONST CHAR16 *Stage = CmdLine, *Bar = ShellFindPipe(Stage); Bar != nullptr; Bar = ShellFindPipe(Stage)) {
    CHAR16 *Word = nullptr;
    const EFI_STATUS Status = StageFirstWord(Stage, Bar, &Word);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Word[0] != u'\0' && ShellClassifyCommand(Word) == ShellCommandUnknown) {
      *UnknownWord = Word;
      return EFI_SUCCESS;
    }
    PoolFree(Word);
    // In "x |a y | z" the second stage starts at " y ", behind the mark.
    Stage = IsAsciiMark(Bar + 1) ? Bar + 2 : Bar + 1;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ShellRunPipe(IN CONST CHAR16 *CmdLine, IN SHELL_FILE_HANDLE StdIn OPTIONAL,
                        IN SHELL_FILE_HANDLE StdOut OPTIONAL) {
  CONST CHAR16 *Bar = ShellFindPipe(CmdLine);
  if (StdOut != nullptr || Bar == nullptr) {
    return StdOut != nullptr ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
  }
  CHAR16 *Left = CopyUpTo(CmdLine, Bar);
  CHAR16 *Right = ShellCopyText(Bar + 1);
  ShellPoolGuard LeftGuard{Left};
  ShellPoolGuard RightGuard{Right};
  if (Left == nullptr || Right == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const bool Ascii = IsAsciiMark(Right);
  // Rest may point one character into Right, which must keep the start of the allocation.
  CHAR16 *Rest = Ascii ? Right + 1 : Right;
  ShellTrimBlanks(&Rest);
  ShellTrimBlanks(&Left);
  if (Left[0] == u'\0' || Rest[0] == u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  auto *Record = static_cast<SPLIT_LIST *>(PoolAllocZero(sizeof(SPLIT_LIST)));
  if (Record == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Record->SplitStdIn = StdIn;
  Record->SplitStdOut = NewMemoryFile(!Ascii);
  if (Record->SplitStdOut == nullptr) {
    PoolFree(Record);
    return EFI_OUT_OF_RESOURCES;
  }
  InsertEntryAtHead(&ShellInfoObject.SplitList, &Record->Link);
  const EFI_STATUS Status = RunStages(Record, Left, Rest);
  // Pipes started by the stages must have removed their own records by now.
  ASSERT(ShellRunningPipe() == Record);
  RemoveListEntry(&Record->Link);
  gShellProtocolInstance->CloseFile(Record->SplitStdIn);
  PoolFree(Record);
  return Status;
}
