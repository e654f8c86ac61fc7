// The line editor behind the shell's standard input: one edited line from the keyboard per Read, echoed on
// the console, with a history of entered lines and file-name completion.
#pragma once

#include <Uefi.h>
#include <Protocol/Shell.h>
#include <Protocol/SimpleFileSystem.h>

inline constexpr UINTN LINE_HISTORY_MAX = 32;

// One call's state. The line lives in the caller's buffer, zeroed beyond StringLen; its screen place follows
// from StartColumn and StartRow, and StartRow moves up when the console scrolls under the line.
struct LINE_EDITOR {
  CHAR16 *Line;
  UINTN MaxStr;  // the line holds at most MaxStr - 1 characters
  UINTN StringLen;
  UINTN StringCurPos;
  UINTN StartColumn;
  UINTN StartRow;
  UINTN TotalColumn;
  UINTN TotalRow;
  EFI_LIST_ENTRY *HistoryPos;  // the history entry shown; the list head before Up or Down
  UINTN BufferSize;            // bytes of the caller's buffer
  EFI_SHELL_FILE_INFO *TabCompleteList;
  EFI_SHELL_FILE_INFO *TabCurrent;
  UINTN TabUpdatePos;
};

// ShellStdInFile's Read.
EFI_STATUS EFIAPI LineEditorRead(IN EFI_FILE_PROTOCOL *This, IN OUT UINTN *BufferSize, OUT VOID *Buffer);

// Replaces the text from Position to the end with Count characters of Text (between '"' when Quoted), as many
// as the line has room for, shows the change and puts the cursor after it.
VOID LineEditorReplaceTail(IN OUT LINE_EDITOR *Editor, IN UINTN Position, IN CONST CHAR16 *Text, IN UINTN Count,
                           IN BOOLEAN Quoted);

// History: Up (Older TRUE) and Down through the entered lines, wrapping; the listing of F7; adding a line.
VOID LineHistoryStep(IN OUT LINE_EDITOR *Editor, IN BOOLEAN Older);
VOID LineHistoryList(IN CONST LINE_EDITOR *Editor);
VOID LineHistoryAdd(IN CONST CHAR16 *Line, IN UINTN Length);

// TAB: the first of a run finds the candidates, each further one moves to the next.
VOID LineCompletionStep(IN OUT LINE_EDITOR *Editor);
// Frees the candidates; the next TAB starts a new run.
VOID LineCompletionEnd(IN OUT LINE_EDITOR *Editor);
