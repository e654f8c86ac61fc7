/*
 * Runs the if, else and endif lines of a script by moving the script's CurrentLine. An if line
 * first makes sure that its endif exists, then evaluates its condition from left to right. A true
 * condition leaves CurrentLine alone, so the lines below the if are next, while a false one moves
 * it behind the else or endif of the block. An else line makes its endif current, and an endif
 * line only checks that it is well placed.
 */
#include <Internal/ShellPool.h>

#include "IfCondition.h"

namespace {

enum class IfJoin { First, And, Or };

// A FALSE condition goes on after the else of its own block, or after its endif when it has none.
BOOLEAN IfSkipToElseOrEndif(SHELL_SCRIPT_FILE *ScriptFile) {
  // Without a current line there is no place to search from; SkipBlock turns this FALSE into its
  // syntax message.
  if (ScriptFile == nullptr || ScriptFile->CurrentLine == nullptr) {
    return FALSE;
  }
  EFI_LIST_ENTRY *Head = &ScriptFile->Lines;
  // Depth counts the open ifs, beginning with the one being run. In if, if, else, endif, else the
  // inner if raises it to 2, so the inner else is passed over; the inner endif brings it back to 1
  // and the last else closes the search.
  UINTN Depth = 1;
  for (EFI_LIST_ENTRY *Node = GetNextNode(Head, &ScriptFile->CurrentLine->Link); Node != Head;
       Node = GetNextNode(Head, Node)) {
    UINTN Length = 0;
    // The cast from node to line holds only while the link is the first member of
    // SHELL_SCRIPT_LINE.
    CONST CHAR16 *Start = Level1FirstWord(reinterpret_cast<SHELL_SCRIPT_LINE *>(Node)->Text, &Length);
    // The first word ends at a blank inside the line, so it is copied out to be compared as a
    // string of its own.
    const ShellTextCopy Copy(Start, Length);
    CONST CHAR16 *Word = Copy.Text;
    if (Word == nullptr) {
      continue;
    }
    bool Closes = false;
    if (ShellCommandSameName(Word, u"if")) {
      ++Depth;
    } else if (ShellCommandSameName(Word, u"else")) {
      Closes = Depth == 1;
    } else if (ShellCommandSameName(Word, u"endif")) {
      Closes = --Depth == 0;
    }
    if (Closes) {
      // If the closing line is the last one, the next node is the list head; CurrentLine is then
      // no real line and must be compared with the head before its fields are read.
      ScriptFile->CurrentLine = reinterpret_cast<SHELL_SCRIPT_LINE *>(GetNextNode(Head, Node));
      return TRUE;
    }
  }
  return FALSE;
}

bool IsAnyOf(CONST CHAR16 *Argument, CONST CHAR16 *A, CONST CHAR16 *B, CONST CHAR16 *C) {
  return ShellCommandSameName(Argument, A) || ShellCommandSameName(Argument, B) || ShellCommandSameName(Argument, C);
}

// A skipped block is a success for the command. After is just the word that the message names when
// there is nowhere to skip to.
SHELL_STATUS SkipBlock(SHELL_SCRIPT_FILE *Script, CONST CHAR16 *After) {
  if (IfSkipToElseOrEndif(Script)) {
    return SHELL_SUCCESS;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_IF_SYNTAX_AFTER_WORD, gShellLevel1HiiHandle, u"if", After);
  return SHELL_INVALID_PARAMETER;
}

// Left to right with early ends, so P and Q or R reads as P and (Q or R).
SHELL_STATUS EvaluateCondition(CHAR16 **Argv, UINTN Argc, UINTN Current, IF_OPTIONS Options,
                               SHELL_SCRIPT_FILE *Script) {
  // Running holds the result so far and Join tells how the next statement is merged into it. With
  // P true, Q false and R true, P and Q or R goes TRUE, FALSE, TRUE; with P false it ends at the
  // and, without evaluating Q or R.
  BOOLEAN Running = FALSE;
  IfJoin Join = IfJoin::First;
  while (Current < Argc) {
    if (ShellCommandSameName(Argv[Current], u"then")) {
      if (Current + 1 != Argc) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_IF_THEN_FOLLOWED, gShellLevel1HiiHandle, u"if");
        return SHELL_INVALID_PARAMETER;
      }
      return Running ? SHELL_SUCCESS : SkipBlock(Script, Argv[Current]);
    }
    UINTN End = Current;
    // A statement reaches up to the next joining word, so or, and and then cannot serve as
    // operands.
    while (End < Argc && !IsAnyOf(Argv[End], u"or", u"and", u"then")) {
      ++End;
    }
    if (End == Argc) {
      Level1PrintNoMatch(u"Then", u"If", Script);
      return SHELL_INVALID_PARAMETER;
    }
    BOOLEAN Value = FALSE;
    if (!IfEvaluateStatement(Argv, Current, End, Options, &Value)) {
      return SHELL_INVALID_PARAMETER;
    }
    Running = Join == IfJoin::First ? Value : Join == IfJoin::Or ? (Running || Value) : (Running && Value);
    if (ShellCommandSameName(Argv[End], u"or")) {
      if (Running) {
        return SHELL_SUCCESS;
      }
      Join = IfJoin::Or;
      Current = End + 1;
    } else if (ShellCommandSameName(Argv[End], u"and")) {
      if (!Running) {
        return SkipBlock(Script, Argv[Current]);
      }
      Join = IfJoin::And;
      Current = End + 1;
    } else {
      // End is at then, which the next round handles; that keeps the check for words after then in
      // one place.
      Current = End;
    }
  }
  return SHELL_SUCCESS;
}

bool IsOption(CHAR16 **Argv, UINTN Argc, CONST CHAR16 *Option) {
  for (UINTN Index = 1; Index <= 3 && Index < Argc; ++Index) {
    if (ShellCommandSameName(Argv[Index], Option)) {
      return true;
    }
  }
  return false;
}

// else and endif take no arguments and need an if before them; an else also no other else between.
// OutsideName is how the line names itself outside a script, Name how it does inside one.
bool BlockLineIsSound(CONST CHAR16 *Name, CONST CHAR16 *OutsideName, bool IsElse, SHELL_STATUS *Status) {
  if (gShellParametersInstance->Argc > 1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel1HiiHandle, u"if");
    *Status = SHELL_INVALID_PARAMETER;
    return false;
  }
  if (!Level1InScript(OutsideName, FALSE)) {
    *Status = SHELL_UNSUPPORTED;
    return false;
  }
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  // Searching backwards swaps the roles of the tags: endif nests deeper and if closes. In the
  // second search an earlier else adds a level that uses up the if, so if, else, else finds no
  // partner for the last line. Both searches leave CurrentLine where it is.
  if (!Level1FindBlockPartner(Script, GetPreviousNode, u"if", u"endif", FALSE, TRUE, u"If", Name) ||
      (IsElse && !Level1FindBlockPartner(Script, GetPreviousNode, u"if", u"else", FALSE, TRUE, u"If", Name))) {
    *Status = SHELL_DEVICE_ERROR;
    return false;
  }
  *Status = SHELL_SUCCESS;
  return true;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunIf(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (!Level1ScriptCommandStart(u"if", 2, &Status)) {
    return Status;
  }
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  // This search is find-only, so CurrentLine still stands at the if when the condition is
  // evaluated. Doing it first reports a missing endif even when the condition would be true.
  if (!Level1FindBlockPartner(Script, GetNextNode, u"endif", u"if", TRUE, TRUE, u"EndIf", u"If")) {
    return SHELL_DEVICE_ERROR;
  }
  CHAR16 **Argv = gShellParametersInstance->Argv;
  const UINTN Argc = gShellParametersInstance->Argc;
  const IF_OPTIONS Options = {IsOption(Argv, Argc, u"/i"), IsOption(Argv, Argc, u"/s")};
  // Options stand before the condition, so their number gives its first index: if /i /s a == b
  // then starts at 3.
  const UINTN First = 1 + (Options.CaseInsensitive ? 1 : 0) + (Options.ForceString ? 1 : 0);
  return EvaluateCondition(Argv, Argc, First, Options, Script);
}

SHELL_STATUS EFIAPI ShellCommandRunElse(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (!BlockLineIsSound(u"Else", u"Else", true, &Status)) {
    return Status;
  }
  // A false condition jumps past its else, so arriving here by running the lines above means the
  // true branch is over. Nested ifs are stepped over and the endif line becomes current.
  const bool Found = Level1FindBlockPartner(ShellCommandCurrentScript(), GetNextNode, u"endif", u"if", FALSE, FALSE,
                                            u"EndIf", u"Else");
  return Found ? SHELL_SUCCESS : SHELL_DEVICE_ERROR;
}

SHELL_STATUS EFIAPI ShellCommandRunEndIf(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  BlockLineIsSound(u"EndIf", u"Endif", false, &Status);
  return Status;
}
