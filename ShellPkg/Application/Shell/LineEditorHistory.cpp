// The entered lines, oldest first: recalled with Up and Down and listed with F7.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "LineEditor.h"
#include "Shell.h"
#include "ShellStrings.h"

namespace {

// The cast relies on Link being the first member of SHELL_BUFFER_ENTRY, so a node's address is
// also its entry's address.
CONST CHAR16 *TextOf(EFI_LIST_ENTRY *Node) {
  return static_cast<CONST CHAR16 *>(reinterpret_cast<SHELL_BUFFER_ENTRY *>(Node)->Buffer);
}

}  // namespace

VOID LineHistoryStep(IN OUT LINE_EDITOR *Editor, IN BOOLEAN Older) {
  EFI_LIST_ENTRY *History = &ShellInfoObject.LineHistory;
  if (IsListEmpty(History)) {
    return;
  }
  auto Step = [&](EFI_LIST_ENTRY *Node) { return Older ? GetPreviousNode(History, Node) : GetNextNode(History, Node); };
  EFI_LIST_ENTRY *Next = Step(Editor->HistoryPos);
  // Reaching the list head means the walk ran off an end, and one more step wraps past it. With A,
  // B, C entered, Up shows C, B, A and then C again, while a first Down starts at A.
  Editor->HistoryPos = Next != History ? Next : Step(History);
  CONST CHAR16 *Text = TextOf(Editor->HistoryPos);
  LineEditorReplaceTail(Editor, 0, Text, StrLen(Text), FALSE);
}

VOID LineHistoryList(IN CONST LINE_EDITOR *Editor) {
  EFI_LIST_ENTRY *History = &ShellInfoObject.LineHistory;
  ShellPrintAt(-1, -1, u"\n");
  UINTN Rows = 0;
  INT32 Number = 0;
  for (EFI_LIST_ENTRY *Node = GetFirstNode(History); Node != History; Node = GetNextNode(History, Node)) {
    CONST CHAR16 *Text = TextOf(Node);
    // The prompt takes the last row, so a page shows every line listed since the last pause.
    const UINTN Needed = (StrLen(Text) + 5) / Editor->TotalColumn + 1;
    // Rows > 0 lets an entry taller than a page print without a pause before it. With 80 columns,
    // 74 characters count as 79 / 80 + 1 = 1 row and 75 characters as 2.
    if (Rows > 0 && Rows + Needed > Editor->TotalRow - 1) {
      if (EFI_ERROR(ShellPromptForAnswerHii(ShellPromptEnterToContinue, STR_SHELL_ENTER_TO_CONTINUE,
                                            ShellInfoObject.HiiHandle, nullptr))) {
        return;
      }
      Rows = 0;
    }
    ShellPrintAt(-1, -1, u"%2d. ", ++Number);
    ShellWriteStdOut(Text);
    ShellPrintAt(-1, -1, u"\n");
    Rows += Needed;
  }
}

// Allocation failures leave the history as it was.
VOID LineHistoryAdd(IN CONST CHAR16 *Line, IN UINTN Length) {
  SHELL_BUFFER_ENTRY *Entry = static_cast<SHELL_BUFFER_ENTRY *>(PoolAllocZero(sizeof(SHELL_BUFFER_ENTRY)));
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocZero((Length + 1) * sizeof(CHAR16)));
  if (Entry == nullptr || Copy == nullptr) {
    // One of the two allocations may have succeeded and must be given back.
    ShellFreeIfSet(Entry);
    ShellFreeIfSet(Copy);
    return;
  }
  // The zeroed extra character of Copy ends the string, so Line needs no NUL at Length.
  CopyMem(Copy, Line, Length * sizeof(CHAR16));
  Entry->Buffer = Copy;
  EFI_LIST_ENTRY *History = &ShellInfoObject.LineHistory;
  UINTN Count = 0;
  ShellForEach<SHELL_BUFFER_ENTRY>(History, [&](SHELL_BUFFER_ENTRY *) { ++Count; });
  // Counted before the insertion: at 32 entries the first one goes, leaving 31, and the new one
  // makes 32 again.
  if (Count >= LINE_HISTORY_MAX) {
    SHELL_BUFFER_ENTRY *Oldest = reinterpret_cast<SHELL_BUFFER_ENTRY *>(GetFirstNode(History));
    RemoveListEntry(&Oldest->Link);
    PoolFree(Oldest->Buffer);
    PoolFree(Oldest);
  }
  InsertEntryAtTail(History, &Entry->Link);
}
