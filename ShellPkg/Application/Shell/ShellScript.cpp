#include "ShellScript.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "Shell.h"
#include "ShellParametersProtocol.h"
#include "ShellRunner.h"
#include "ShellStrings.h"

namespace {

// Scripts that run scripts nest on the stack: past this depth (a script that runs itself, say) the run stops
// with an error instead of running out of stack.
constexpr UINTN kScriptNestingLimit = 256;
constinit UINTN mScriptNesting = 0;

constexpr UINTN kWorkBufferBytes = 16000;
constexpr UINTN kLineLimit = kWorkBufferBytes / sizeof(CHAR16) - 1;
constexpr UINTN kPositionalSlots = 10;

SHELL_SCRIPT_LINE *LineAt(SHELL_SCRIPT_FILE *Script, EFI_LIST_ENTRY *Node) {
  return Node == &Script->Lines ? nullptr : reinterpret_cast<SHELL_SCRIPT_LINE *>(Node);
}

bool AtEnd(SHELL_SCRIPT_FILE *Script) {
  return Script->CurrentLine == nullptr || &Script->CurrentLine->Link == &Script->Lines;
}

// The record with copies of the first ten arguments and every line worth running; NULL without memory.
SHELL_SCRIPT_FILE *NewScript(CONST CHAR16 *ScriptPath, EFI_SHELL_PARAMETERS_PROTOCOL *Parameters) {
  SHELL_SCRIPT_FILE *Script = static_cast<SHELL_SCRIPT_FILE *>(PoolAllocZero(sizeof(SHELL_SCRIPT_FILE)));
  if (Script == nullptr) {
    return nullptr;
  }
  InitListHead(&Script->Lines);
  InitListHead(&Script->LoopVariables);
  Script->ScriptName = ShellCopyText(ScriptPath);
  bool Complete = Script->ScriptName != nullptr;
  if (Complete && Parameters->Argc > 0) {
    Script->Argv = static_cast<CHAR16 **>(PoolAllocZero(Parameters->Argc * sizeof(CHAR16 *)));
    Complete = Script->Argv != nullptr;
    Script->Argc = Complete ? Parameters->Argc : 0;
    for (UINTN Index = 0; Complete && Index < Script->Argc && Index < kPositionalSlots; ++Index) {
      Script->Argv[Index] = ShellCopyText(Parameters->Argv[Index]);
      Complete = Script->Argv[Index] != nullptr;
    }
  }
  if (!Complete) {
    ShellCommandFreeScript(Script);
    return nullptr;
  }
  return Script;
}

// Every line read counts for the numbers; empty lines and comment lines are not kept.
EFI_STATUS ReadLines(SHELL_SCRIPT_FILE *Script, SHELL_FILE_HANDLE Handle) {
  BOOLEAN Ascii = FALSE;
  for (UINTN Number = 1; !ShellFileHandleAtEnd(Handle); ++Number) {
    CHAR16 *Text = ShellFileHandleReadLineCopy(Handle, &Ascii);
    if (Text == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    if (Text[0] == u'\0' || Text[0] == u'#') {
      PoolFree(Text);
      continue;
    }
    SHELL_SCRIPT_LINE *Line = static_cast<SHELL_SCRIPT_LINE *>(PoolAllocZero(sizeof(SHELL_SCRIPT_LINE)));
    if (Line == nullptr) {
      PoolFree(Text);
      return EFI_OUT_OF_RESOURCES;
    }
    Line->LineNumber = Number;
    Line->Text = Text;
    InsertEntryAtTail(&Script->Lines, &Line->Link);
  }
  return EFI_SUCCESS;
}

// At most kLineLimit characters of the line's text, cut as StrnCopyS would cut them, without its checks of a
// buffer that is always the work buffer.
VOID CopyLine(CHAR16 *Buffer, CONST CHAR16 *Text) {
  UINTN Length = 0;
  for (; Length < kLineLimit && Text[Length] != u'\0'; ++Length) {
    Buffer[Length] = Text[Length];
  }
  Buffer[Length] = u'\0';
}

// "^:" loses its '^', "^#" keeps both, and the first other '#' ends the line.
VOID CutScriptComment(CHAR16 *Line) {
  for (CHAR16 *Cursor = Line; *Cursor != u'\0'; ++Cursor) {
    if (Cursor[0] == u'^' && Cursor[1] == u':') {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
    } else if (Cursor[0] == u'^' && Cursor[1] == u'#') {
      ++Cursor;
    } else if (*Cursor == u'#') {
      *Cursor = u'\0';
      return;
    }
  }
}

// Which of %0 to %9 occur in Text, one bit each: one scan of the line instead of a search per slot.
UINTN PositionalsIn(CONST CHAR16 *Text) {
  UINTN Present = 0;
  for (CONST CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if (Cursor[0] == u'%' && Cursor[1] >= u'0' && Cursor[1] <= u'9') {
      Present |= UINTN(1) << (Cursor[1] - u'0');
    }
  }
  return Present;
}

// %9 down to %0 from the record, then the positions it has no value for as an empty quoted argument. The
// text is in *Line afterwards; *Spare is the other buffer. FALSE when the result does not fit.
bool ReplacePositional(SHELL_SCRIPT_FILE *Script, CHAR16 **Line, CHAR16 **Spare) {
  UINTN Present = PositionalsIn(*Line);
  if (Present == 0) {
    return true;
  }
  CHAR16 Target[] = u"%0";
  auto Replace = [&](CONST CHAR16 *Value) {
    if (ShellStrCopyReplace(*Line, *Spare, kWorkBufferBytes, Target, Value, FALSE) != EFI_SUCCESS) {
      return false;
    }
    CHAR16 *Done = *Spare;
    *Spare = *Line;
    *Line = Done;
    // A value may bring in references of its own.
    Present = PositionalsIn(*Line);
    return true;
  };
  auto Holds = [&](UINTN Index) { return (Present & (UINTN(1) << Index)) != 0; };
  for (UINTN Index = kPositionalSlots; Index-- > 0;) {
    Target[1] = CHAR16(u'0' + Index);
    // A slot beyond the tenth argument that shift moved down holds no copy.
    if (Index < Script->Argc && Script->Argv[Index] != nullptr && Holds(Index) && !Replace(Script->Argv[Index])) {
      return false;
    }
  }
  for (UINTN Index = 1; Index < kPositionalSlots; ++Index) {
    Target[1] = CHAR16(u'0' + Index);
    if (Holds(Index) && !Replace(u"\"\"")) {
      return false;
    }
  }
  return true;
}

// Strings the shell protocol hands out during one line belong to that line alone.
struct PendingFreeScope {
  EFI_LIST_ENTRY Saved;
  PendingFreeScope() { Move(&ShellInfoObject.PendingFreeList, &Saved); }
  ~PendingFreeScope() {
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    Move(&Saved, &ShellInfoObject.PendingFreeList);
  }
  PendingFreeScope(const PendingFreeScope &) = delete;
  PendingFreeScope &operator=(const PendingFreeScope &) = delete;

  static VOID Move(EFI_LIST_ENTRY *From, EFI_LIST_ENTRY *To) {
    InitListHead(To);
    if (!IsListEmpty(From)) {
      To->ForwardLink = From->ForwardLink;
      To->BackLink = From->BackLink;
      To->ForwardLink->BackLink = To;
      To->BackLink->ForwardLink = To;
      InitListHead(From);
    }
  }
};

// Runs one prepared line; a label or a line the comment cut emptied runs nothing.
EFI_STATUS RunLine(CHAR16 *Text, bool *Ran) {
  *Ran = false;
  CHAR16 *Start = Text;
  while (*Start == u' ' || *Start == u'\t') {
    ++Start;
  }
  if (*Start == u'\0' || *Start == u':') {
    return EFI_SUCCESS;
  }
  *Ran = true;
  if (*Start == u'@') {
    const BOOLEAN EchoBefore = mScriptEcho;
    mScriptEcho = FALSE;
    const EFI_STATUS Status = ShellRunCommandLine(Start + 1, nullptr);
    if (StrCompare(Start, u"@echo -off") != 0 && StrCompare(Start, u"@echo -on") != 0) {
      mScriptEcho = EchoBefore;
    }
    return Status;
  }
  if (mScriptEcho) {
    ShellPrintPrompt();
    ShellPrintAt(-1, -1, u"%s\r\n", Text);
  }
  return ShellRunCommandLine(Text, nullptr);
}

// One turn of the loop: false when the script must stop after it.
bool Step(SHELL_SCRIPT_FILE *Script, CHAR16 *Line, CHAR16 *Spare) {
  PendingFreeScope Scope;
  SHELL_SCRIPT_LINE *Current = Script->CurrentLine;
  CopyLine(Line, Current->Text);
  CutScriptComment(Line);
  bool Ran = false;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Line[0] != u'\0') {
    if (!ReplacePositional(Script, &Line, &Spare)) {
      // A line the arguments make too long is not run cut short.
      ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_SCRIPT_ERROR, ShellInfoObject.HiiHandle, EFI_BUFFER_TOO_SMALL,
                      INT32(Current->LineNumber));
      return false;
    }
    Status = RunLine(Line, &Ran);
  }
  if (Ran) {
    if (ShellCommandGetScriptExit()) {
      ShellStoreLastError(ShellCommandExitValue());
      ShellCommandToggleExit(FALSE, 0);
      return false;
    }
    if (ShellLibCheckExecutionBreak() || EFI_ERROR(Status) || ShellCommandExitPending()) {
      return false;
    }
    if (Script->CurrentLine != Current) {
      return true;
    }
  }
  Script->CurrentLine = LineAt(Script, GetNextNode(&Script->Lines, &Current->Link));
  if (Script->CurrentLine != nullptr) {
    Script->CurrentLine->RestartLoop = TRUE;
  }
  return true;
}

EFI_STATUS RunScript(SHELL_SCRIPT_FILE *Script) {
  if (ShellCommandPushPopScript(Script) == nullptr) {
    ShellCommandFreeScript(Script);
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Line = static_cast<CHAR16 *>(PoolAllocZero(kWorkBufferBytes));
  CHAR16 *Spare = static_cast<CHAR16 *>(PoolAllocZero(kWorkBufferBytes));
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Line != nullptr && Spare != nullptr) {
    Status = EFI_SUCCESS;
    Script->CurrentLine = LineAt(Script, GetFirstNode(&Script->Lines));
    while (!AtEnd(Script) && Step(Script, Line, Spare)) {
    }
  }
  ShellFreeIfSet(Line);
  ShellFreeIfSet(Spare);
  ShellCommandPushPopScript(nullptr);
  return Status;
}

}  // namespace

EFI_STATUS ShellExecuteScript(IN CONST CHAR16 *ScriptPath, IN CONST CHAR16 *CmdLine,
                              IN EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters) {
  ASSERT(ShellParameters != nullptr);
  CHAR16 **OldArgv = nullptr;
  UINTN OldArgc = 0;
  EFI_STATUS Status = ShellReplaceArguments(ShellParameters, CmdLine, FALSE, &OldArgv, &OldArgc);
  if (EFI_ERROR(Status)) {
    ShellParameters->Argv = OldArgv;
    ShellParameters->Argc = OldArgc;
    return Status;
  }
  SHELL_FILE_HANDLE Handle = nullptr;
  Status = ShellLibOpenFileByName(ScriptPath, &Handle, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(Status)) {
    ShellPutBackArguments(ShellParameters, &OldArgv, &OldArgc);
    return Status;
  }
  if (mScriptNesting >= kScriptNestingLimit) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_SCRIPT_TOO_DEEP, ShellInfoObject.HiiHandle, INT32(kScriptNestingLimit),
                    ScriptPath);
    gShellProtocolInstance->CloseFile(Handle);
    ShellPutBackArguments(ShellParameters, &OldArgv, &OldArgc);
    return EFI_ABORTED;
  }
  ASSERT(!ShellCommandGetScriptExit());
  const BOOLEAN EchoBefore = mScriptEcho;
  SHELL_SCRIPT_FILE *Script = NewScript(ScriptPath, ShellParameters);
  Status = Script == nullptr ? EFI_OUT_OF_RESOURCES : ReadLines(Script, Handle);
  if (EFI_ERROR(Status)) {
    ShellCommandFreeScript(Script);
  } else {
    ++mScriptNesting;
    Status = RunScript(Script);
    --mScriptNesting;
    if (ShellCommandCurrentScript() == nullptr) {
      mScriptEcho = EchoBefore;
    }
  }
  gShellProtocolInstance->CloseFile(Handle);
  ShellPutBackArguments(ShellParameters, &OldArgv, &OldArgc);
  return Status;
}
