#include "ShellRunner.h"

#include <Internal/ShellPool.h>
#include <Internal/ShellText.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "EscapeScan.h"
#include "Shell.h"
#include "ShellEnvVar.h"
#include "ShellExecuteImage.h"
#include "ShellExpand.h"
#include "ShellParametersProtocol.h"
#include "ShellPipes.h"
#include "ShellRedirection.h"
#include "ShellScript.h"
#include "ShellStrings.h"

namespace {

constexpr UINTN kLastErrorBufferBytes = 38;
constexpr CONST CHAR16 *kScriptFlowCommands[] = {u"for", u"endfor", u"if", u"else", u"endif", u"goto"};

VOID CutComment(CHAR16 *Line) {
  for (CHAR16 *Cursor = Line; *Cursor != u'\0'; ++Cursor) {
    if (Cursor[0] == u'^' && Cursor[1] == u'#') {
      ++Cursor;
    } else if (*Cursor == u'#') {
      *Cursor = u'\0';
      return;
    }
  }
}

// No command ran, so the caller's exit status is the failure itself rather than a success nothing earned.
VOID NotRecognized(CONST CHAR16 *Word, UINT64 *ExitStatus) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_NOT_RECOGNIZED, ShellInfoObject.HiiHandle, Word);
  ShellStoreLastError(UINT32(SHELL_NOT_FOUND));
  if (ExitStatus != nullptr) {
    *ExitStatus = EFI_NOT_FOUND;
  }
}

EFI_STATUS ReportLineError(EFI_STATUS Status) {
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  if (Script != nullptr && Script->CurrentLine != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_SCRIPT_ERROR, ShellInfoObject.HiiHandle, Status,
                    INT32(Script->CurrentLine->LineNumber));
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_COMMAND_ERROR, ShellInfoObject.HiiHandle, Status);
  }
  return Status;
}

bool HasCommentEscape(CONST CHAR16 *Line) {
  for (CONST CHAR16 *Caret = ShellFindChar(Line, u'^'); Caret != nullptr; Caret = ShellFindChar(Caret + 1, u'^')) {
    if (Caret[1] == u'#') {
      return true;
    }
  }
  return false;
}

// The arguments of the line, with the escapes of kept '#' dropped; only a line that has such an escape is
// copied for that.
EFI_STATUS ReplaceArguments(CONST CHAR16 *Line, CHAR16 ***OldArgv, UINTN *OldArgc) {
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters = ShellInfoObject.NewShellParametersProtocol;
  if (!HasCommentEscape(Line)) {
    return ShellReplaceArguments(Parameters, Line, TRUE, OldArgv, OldArgc);
  }
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Line), Line));
  if (Copy == nullptr) {
    *OldArgv = Parameters->Argv;
    *OldArgc = Parameters->Argc;
    return EFI_OUT_OF_RESOURCES;
  }
  ShellDropCommentEscapes(Copy);
  const EFI_STATUS Status = ShellReplaceArguments(Parameters, Copy, TRUE, OldArgv, OldArgc);
  PoolFree(Copy);
  return Status;
}

EFI_STATUS RunInternal(CONST CHAR16 *Line, CONST CHAR16 *FirstWord, UINT64 *ExitStatus) {
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters = ShellInfoObject.NewShellParametersProtocol;
  CHAR16 **OldArgv = nullptr;
  UINTN OldArgc = 0;
  EFI_STATUS Status = ReplaceArguments(Line, &OldArgv, &OldArgc);
  if (EFI_ERROR(Status)) {
    Parameters->Argv = OldArgv;
    Parameters->Argc = OldArgc;
    return Status;
  }
  SHELL_STATUS Result = 0;
  BOOLEAN CanAffectLastError = FALSE;
  if (SHELL_COMMAND_ENTRY *Command = ShellCommandFind(FirstWord); Command != nullptr) {
    CanAffectLastError = Command->CanAffectLastError;
    Result = Command->CommandHandler(nullptr, gST);
  } else if (EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Dynamic = ShellCommandLookupDynamic(FirstWord); Dynamic != nullptr) {
    Result = Dynamic->Handler(Dynamic, gST, gShellParametersInstance, gShellProtocolInstance);
  } else {
    ShellPutBackArguments(Parameters, &OldArgv, &OldArgc);
    return EFI_NOT_FOUND;
  }
  if (ExitStatus != nullptr) {
    *ExitStatus = Result == 0 ? 0 : (UINT64(Result) | MAX_BIT);
  }
  if (CanAffectLastError) {
    ShellStoreLastError(UINT32(Result));
  }
  const bool ScriptOnly = ShellIsScriptFlowCommand(FirstWord);
  const bool InScript = ShellCommandCurrentScript() != nullptr;
  Status = EFI_SUCCESS;
  if (ShellCommandExitPending()) {
    Status = Result;
  } else if ((Result != 0 && ScriptOnly) || (InScript && Result == SHELL_ABORTED)) {
    Status = EFI_ABORTED;
  }
  ShellPutBackArguments(Parameters, &OldArgv, &OldArgc);
  if (InScript && !ScriptOnly && Status != EFI_ABORTED) {
    Status = EFI_SUCCESS;
  }
  return Status;
}

// The type of the first word. A file is looked for along the current directory and path (as typed, then with
// ".NSH", then with ".EFI"); *Found is then its full name in pool, a script when it ends in ".NSH", else an image.
SHELL_COMMAND_TYPE Classify(CONST CHAR16 *FirstWord, CHAR16 **Found) {
  *Found = nullptr;
  if (ShellCommandIsRegistered(FirstWord)) {
    return ShellCommandInternal;
  }
  const UINTN Length = StrLen(FirstWord);
  if (Length == 0) {
    return ShellCommandUnknown;
  }
  if (FirstWord[Length - 1] != u':') {
    *Found = ShellLibFindFileWithExtensions(FirstWord);
    if (*Found == nullptr) {
      return ShellCommandUnknown;
    }
    const UINTN FoundLength = StrLen(*Found);
    const bool Script = FoundLength > 4 && gShellCollation->StriColl(gShellCollation, *Found + FoundLength - 4,
                                                                     const_cast<CHAR16 *>(u".NSH")) == 0;
    return Script ? ShellCommandScript : ShellCommandFile;
  }
  CONST CHAR16 *Colon = ShellFindFirstOf(FirstWord, u":");
  const bool Blank = StrStr(FirstWord, u" ") != nullptr;
  return !Blank && Colon == FirstWord + Length - 1 ? ShellCommandMapping : ShellCommandUnknown;
}

// Every image started as a command writes lasterror: the start's failure, else the image's own status.
EFI_STATUS RunFile(CONST CHAR16 *Line, CONST CHAR16 *FileName, UINT64 *ExitStatus) {
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = gShellProtocolInstance->GetDevicePathFromFilePath(FileName);
  if (DevicePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS ImageStatus = EFI_SUCCESS;
  const EFI_STATUS Status = ExecuteImageByDevicePath(&gImageHandle, DevicePath, Line, nullptr, &ImageStatus);
  PoolFree(DevicePath);
  const UINT32 Result = UINT32(EFI_ERROR(Status) ? Status : ImageStatus);
  if (ExitStatus != nullptr) {
    *ExitStatus = Result;
  }
  ShellStoreLastError(Result);
  return Status;
}

// A current directory removed behind the shell's back leaves no current directory rather than a wrong one.
VOID ForgetVanishedDirectory() {
  CONST CHAR16 *Current = gShellProtocolInstance->GetCurDir(nullptr);
  if (Current != nullptr && EFI_ERROR(ShellLibFileExists(Current))) {
    ShellEnvSetVariable(u"cwd", nullptr, TRUE);
    gShellActiveMapping = nullptr;
  }
}

EFI_STATUS RunClassified(CHAR16 *Line, CONST CHAR16 *FirstWord, UINT64 *ExitStatus) {
  CHAR16 *Found = nullptr;
  const SHELL_COMMAND_TYPE Type = Classify(FirstWord, &Found);
  ShellPoolGuard FoundGuard{Found};
  if (Type == ShellCommandUnknown) {
    NotRecognized(FirstWord, ExitStatus);
    return EFI_SUCCESS;
  }
  if (Type == ShellCommandMapping) {
    if (EFI_ERROR(gShellProtocolInstance->SetCurDir(nullptr, FirstWord))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_INVALID_MAPPING, ShellInfoObject.HiiHandle, FirstWord);
    }
    return EFI_SUCCESS;
  }
  EFI_SHELL_PARAMETERS_PROTOCOL *Parameters = ShellInfoObject.NewShellParametersProtocol;
  SHELL_REDIRECTION_SAVE Saved;
  EFI_STATUS Status = ShellApplyRedirection(Parameters, Line, &Saved);
  if (EFI_ERROR(Status)) {
    return ReportLineError(Status);
  }
  if (Type == ShellCommandScript) {
    Status = EFI_ERROR(ShellLibIsFile(Found)) ? EFI_INVALID_PARAMETER : ShellExecuteScript(Found, Line, Parameters);
  } else if (Type == ShellCommandFile) {
    Status = RunFile(Line, Found, ExitStatus);
  } else {
    Status = RunInternal(Line, FirstWord, ExitStatus);
  }
  // The error line belongs on the console, not in the redirection target; so does news of lost output, which
  // makes the line fail unless the command failed already.
  if (const EFI_STATUS Lost = ShellUndoRedirection(Parameters, &Saved); EFI_ERROR(Lost)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_REDIRECTED_WRITE_FAILED, ShellInfoObject.HiiHandle, Lost);
    if (CONST CHAR16 *Last = ShellLibGetEnv(u"lasterror"); Last == nullptr || StrCompare(Last, u"0x0") == 0) {
      ShellStoreLastError(Lost & ~MAX_BIT);
    }
  }
  const bool Reported = EFI_ERROR(Status) && (Type != ShellCommandInternal || !ShellCommandExitPending());
  return Reported ? ReportLineError(Status) : Status;
}

// Every stage but the last is checked before anything runs; the last is classified when it runs.
EFI_STATUS RunPipeLine(CONST CHAR16 *Line, UINT64 *ExitStatus) {
  CHAR16 *Unknown = nullptr;
  EFI_STATUS Status = ShellFindUnknownPipeStage(Line, &Unknown);
  if (Unknown != nullptr) {
    NotRecognized(Unknown, ExitStatus);
    PoolFree(Unknown);
    return EFI_NOT_FOUND;
  }
  SPLIT_LIST *Outer = ShellRunningPipe();
  Status = EFI_ERROR(Status) ? Status
                             : ShellRunPipe(Line, Outer != nullptr ? Outer->SplitStdIn : nullptr,
                                            Outer != nullptr ? Outer->SplitStdOut : nullptr);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_INVALID_PIPE, ShellInfoObject.HiiHandle);
  }
  return Status;
}

// The first word is taken from the expanded line, which an alias or a variable may have made longer.
EFI_STATUS RunExpanded(CHAR16 *Line, UINT64 *ExitStatus) {
  if (ShellContainsPipe(Line)) {
    return RunPipeLine(Line, ExitStatus);
  }
  const UINTN Size = StrSize(Line);
  CHAR16 *FirstWord = static_cast<CHAR16 *>(PoolAlloc(Size));
  if (FirstWord == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Only what a failed take leaves there is read: the empty word.
  FirstWord[0] = u'\0';
  EFI_STATUS Status = EFI_SUCCESS;
  CONST CHAR16 *Walker = Line;
  if (EFI_ERROR(ShellTakeParameter(&Walker, FirstWord, Size, TRUE))) {
    NotRecognized(FirstWord, ExitStatus);
  } else {
    Status = RunClassified(Line, FirstWord, ExitStatus);
  }
  ForgetVanishedDirectory();
  PoolFree(FirstWord);
  return Status;
}

}  // namespace

// '^' before '#' only kept the comment cut away; the command gets the '#' itself.
VOID ShellDropCommentEscapes(IN OUT CHAR16 *Line) {
  for (CHAR16 *Cursor = Line; *Cursor != u'\0'; ++Cursor) {
    if (Cursor[0] == u'^' && Cursor[1] == u'#') {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
    }
  }
}

BOOLEAN ShellIsScriptFlowCommand(IN CONST CHAR16 *FirstWord) {
  for (CONST CHAR16 *Name : kScriptFlowCommands) {
    if (ShellCommandSameName(FirstWord, Name)) {
      return TRUE;
    }
  }
  return FALSE;
}

SHELL_COMMAND_TYPE ShellClassifyCommand(IN CONST CHAR16 *FirstWord) {
  CHAR16 *Found = nullptr;
  const SHELL_COMMAND_TYPE Type = Classify(FirstWord, &Found);
  ShellFreeIfSet(Found);
  return Type;
}

EFI_STATUS ShellStoreLastError(IN UINT64 Value) {
  CHAR16 Text[kLastErrorBufferBytes / sizeof(CHAR16)];
  UnicodeFormat(Text, sizeof(Text), u"0x%Lx", Value);
  ShellEnvSetVariable(u"debuglasterror", Text, TRUE);
  ShellEnvSetVariable(u"lasterror", Text, TRUE);
  return EFI_SUCCESS;
}

EFI_STATUS ShellRunCommandLine(IN CONST CHAR16 *CmdLine, OUT UINT64 *ExitStatus OPTIONAL) {
  ASSERT(CmdLine != nullptr);
  if (CmdLine[0] == u'\0') {
    return EFI_SUCCESS;
  }
  CHAR16 *Line = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(CmdLine), CmdLine));
  if (Line == nullptr) {
    return ReportLineError(EFI_OUT_OF_RESOURCES);  // a line dropped in silence would look run
  }
  // The comment goes first: a trim after it takes the blanks of both ends, those before the comment included.
  CutComment(Line);
  ShellTrimBlanks(&Line);
  EFI_STATUS Status = EFI_SUCCESS;
  // A command's "-b" pages its own line's output; the lines of a script after it are not paged.
  const BOOLEAN PagingBefore = ShellInfoObject.PageBreakEnabled;
  if (Line[0] != u'\0') {
    Status = ShellExpandCommandLine(&Line);
    Status = EFI_ERROR(Status) ? ReportLineError(Status) : RunExpanded(Line, ExitStatus);
  }
  ShellInfoObject.PageBreakEnabled = PagingBefore;
  ShellFreeIfSet(Line);
  return Status;
}

VOID ShellPrintPrompt() {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  CONST CHAR16 *Cwd = gShellProtocolInstance->GetEnv(u"cwd");
  ConOut->SetCursorPosition(ConOut, 0, UINTN(ConOut->Mode->CursorRow));
  if (Cwd == nullptr || StrLen(Cwd) < 2) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_PROMPT, ShellInfoObject.HiiHandle);
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_PROMPT_CWD, ShellInfoObject.HiiHandle, Cwd);
  }
}

EFI_STATUS ShellMainLoop() {
  EFI_STATUS Status = EFI_SUCCESS;
  while (!ShellCommandExitPending()) {
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    ShellInfoObject.PageBreakEnabled = FALSE;
    ASSERT(ShellInfoObject.ConsoleInfo != nullptr);
    ShellInfoObject.ConsoleInfo->OutputEnabled = TRUE;
    ShellInfoObject.ConsoleInfo->LinesSincePause = 0;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
    UINTN Columns = 0;
    UINTN Rows = 0;
    ConOut->QueryMode(ConOut, UINTN(ConOut->Mode->Mode), &Columns, &Rows);
    const UINTN BufferSize = Columns * Rows * sizeof(CHAR16);
    CHAR16 *Buffer = static_cast<CHAR16 *>(PoolAllocZero(BufferSize));
    if (Buffer == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
      continue;
    }
    ShellPrintPrompt();
    UINTN Size = BufferSize - sizeof(CHAR16);
    Status = gShellProtocolInstance->ReadFile(ShellInfoObject.NewShellParametersProtocol->StdIn, &Size, Buffer);
    if (!EFI_ERROR(Status)) {
      gBS->CheckEvent(gShellProtocolInstance->ExecutionBreak);
      Buffer[Size / sizeof(CHAR16)] = u'\0';
      ShellRunCommandLine(Buffer, nullptr);
    }
    PoolFree(Buffer);
    ShellReleaseBufferList(&ShellInfoObject.PendingFreeList);
    // A standard input that cannot read at all would make the loop spin for ever.
    if (Status == EFI_UNSUPPORTED) {
      ShellPrintAt(-1, -1, u"\r\n");
      return Status;
    }
  }
  return Status;
}
