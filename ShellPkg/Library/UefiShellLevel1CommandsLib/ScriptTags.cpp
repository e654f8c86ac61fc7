/*
 * Finds the script line that a flow command has to jump to, by walking the list of lines and
 * counting nested blocks. ScriptFindTagLine drives the walk and hands each line to
 * ScriptTestTagLine, which compares its first word, keeps the depth and, unless only a search was
 * asked for, moves the script's CurrentLine. Level1FindBlockPartner wraps this for the other end
 * of a block and reports a failure. When nothing is found CurrentLine keeps its value.
 */
#include <Internal/ShellPool.h>

#include "Level1Commands.h"

namespace {

// What stays the same for the whole walk; the depth changes from line to line and is passed
// separately.
struct TAG_SEARCH {
  SHELL_LIST_STEP NextNode;
  // Which word closes depends on the direction: walking back from an endfor, "for" lowers the
  // depth and "endfor" raises it.
  CONST CHAR16 *DecrementerTag;
  CONST CHAR16 *IncrementerTag;
  CONST CHAR16 *Label;
  SHELL_SCRIPT_FILE *ScriptFile;
  BOOLEAN MovePast;
  BOOLEAN FindOnly;
};

// One line of the walk: the depth follows the nesting tags; TRUE when the line is the one looked for.
BOOLEAN ScriptTestTagLine(const TAG_SEARCH &Search, SHELL_SCRIPT_LINE *Line, UINTN *Depth) {
  UINTN Length = 0;
  CONST CHAR16 *Start = Level1FirstWord(Line->Text, &Length);
  const ShellTextCopy Copy(Start, Length);
  CONST CHAR16 *Word = Copy.Text;
  // Without memory for the copy the line counts as no match and leaves the depth alone.
  if (Word == nullptr) {
    return FALSE;
  }
  bool Matched = false;
  if (ShellCommandSameName(Word, Search.IncrementerTag)) {
    ++*Depth;
  } else if (ShellCommandSameName(Word, Search.DecrementerTag)) {
    // Depth is unsigned, so it must not go below 0. A label search meets this when it starts
    // inside a block and passes that block's closing word.
    if (*Depth > 0) {
      --*Depth;
      Matched = Search.Label == nullptr && *Depth == 0;
    } else {
      Matched = Search.Label == nullptr;
    }
  }
  if (Search.Label != nullptr) {
    // A label counts only at depth 0, so one inside a block that the walk has entered is passed
    // over.
    Matched = *Depth == 0 && ShellCommandSameName(Word, Search.Label);
  }
  if (Matched && !Search.FindOnly) {
    // The step past goes in the direction of the walk. After the last line it gives the list head,
    // so CurrentLine then holds no real line.
    EFI_LIST_ENTRY *Target = Search.MovePast ? Search.NextNode(&Search.ScriptFile->Lines, &Line->Link) : &Line->Link;
    Search.ScriptFile->CurrentLine = reinterpret_cast<SHELL_SCRIPT_LINE *>(Target);
  }
  return Matched;
}

}  // namespace

// The result points into Text and is not terminated at the word's end, so it is usable only
// together with Length. A blank line gives Length 0.
CONST CHAR16 *Level1FirstWord(IN CONST CHAR16 *Text, OUT UINTN *Length) {
  while (*Text == u' ' || *Text == u'\t') {
    ++Text;
  }
  *Length = 0;
  while (Text[*Length] != u'\0' && Text[*Length] != u' ') {
    ++*Length;
  }
  return Text;
}

BOOLEAN Level1FindBlockPartner(IN SHELL_SCRIPT_FILE *Script OPTIONAL, IN SHELL_LIST_STEP NextNode,
                               IN CONST CHAR16 *DecrementerTag, IN CONST CHAR16 *IncrementerTag, IN BOOLEAN MovePast,
                               IN BOOLEAN FindOnly, IN CONST CHAR16 *Wanted, IN CONST CHAR16 *Statement) {
  if (ScriptFindTagLine(NextNode, DecrementerTag, IncrementerTag, nullptr, Script, MovePast, FindOnly, FALSE)) {
    return TRUE;
  }
  Level1PrintNoMatch(Wanted, Statement, Script);
  return FALSE;
}

BOOLEAN ScriptFindTagLine(IN SHELL_LIST_STEP NextNode, IN CONST CHAR16 *DecrementerTag, IN CONST CHAR16 *IncrementerTag,
                          IN CONST CHAR16 *Label OPTIONAL, IN SHELL_SCRIPT_FILE *ScriptFile OPTIONAL,
                          IN BOOLEAN MovePast, IN BOOLEAN FindOnly, IN BOOLEAN WrapAround) {
  if (ScriptFile == nullptr || ScriptFile->CurrentLine == nullptr) {
    return FALSE;
  }
  const TAG_SEARCH Search = {NextNode, DecrementerTag, IncrementerTag, Label, ScriptFile, MovePast, FindOnly};
  // A block search starts inside its own block, hence 1. From an outer "if", a nested "if" makes
  // it 2, its "endif" 1, and the outer "endif" 0, which is the match.
  UINTN Depth = Label == nullptr ? 1 : 0;
  EFI_LIST_ENTRY *Head = &ScriptFile->Lines;
  EFI_LIST_ENTRY *Start = &ScriptFile->CurrentLine->Link;
  for (EFI_LIST_ENTRY *Node = NextNode(Head, Start); Node != Head; Node = NextNode(Head, Node)) {
    if (ScriptTestTagLine(Search, reinterpret_cast<SHELL_SCRIPT_LINE *>(Node), &Depth)) {
      return TRUE;
    }
  }
  if (!WrapAround) {
    return FALSE;
  }
  for (EFI_LIST_ENTRY *Node = GetFirstNode(Head); Node != Start && Node != Head; Node = GetNextNode(Head, Node)) {
    if (ScriptTestTagLine(Search, reinterpret_cast<SHELL_SCRIPT_LINE *>(Node), &Depth)) {
      return TRUE;
    }
  }
  return FALSE;
}
