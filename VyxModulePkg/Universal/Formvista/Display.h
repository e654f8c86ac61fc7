// The console side of the engine: text in a width, blanking, boxes, the key wait and dialogs.
#pragma once

#include <Protocol/FormDisplay.h>

inline constexpr UINTN ATTR_MENU = 0x70;
inline constexpr UINTN ATTR_HIGHLIGHT = 0x07;
inline constexpr UINTN ATTR_GRAYED = 0x78;
inline constexpr UINTN ATTR_SUBTITLE = 0x71;
inline constexpr UINTN ATTR_HELP = 0x71;
inline constexpr UINTN ATTR_BANNER = 0x71;
inline constexpr UINTN ATTR_MORE = 0x7E;
inline constexpr UINTN ATTR_TITLE = 0x1F;
inline constexpr UINTN ATTR_ARROW = 0x7C;
inline constexpr UINTN ATTR_DIALOG = 0x17;
inline constexpr UINTN ATTR_FIELD = 0x07;
inline constexpr UINTN ATTR_INPUT_ERROR = 0x0C;
inline constexpr UINTN ATTR_CHANGED = 0x0E;
inline constexpr UINTN ATTR_POPUP = 0x17;
inline constexpr UINTN ATTR_POPUP_HIGHLIGHT = 0x3F;

inline constexpr CHAR16 CHAR_ENTER = CHAR_CARRIAGE_RETURN;

// One row painted as a whole: texts are put into cells, then written as runs of one attribute after a single
// cursor move, so a serial console gets few escape sequences.
class RowPainter {
 public:
  RowPainter(UINTN Row, UINTN Left, UINTN Right);
  // Text cut or padded with spaces to Width cells from Column.
  VOID Put(UINTN Column, const CHAR16 *Text, UINTN Width, UINTN Attribute);
  VOID Flush();

 private:
  static constexpr UINTN kMaxWidth = 256;
  UINTN mRow, mLeft, mWidth;
  CHAR16 mText[kMaxWidth + 1];
  UINT8 mAttribute[kMaxWidth];
};

// Breaks Text into lines of at most Width columns: at a line end (CR LF and LF CR count as one), else at the
// last space that fits and is not a line's first character, else before the character that overflows. Up to
// Max lines are returned; their count, all of them, is the answer.
UINTN BreakLines(const CHAR16 *Text, UINTN Width, const CHAR16 **Starts, UINTN *Lengths, UINTN Max);

// Writes Text at (Column, Row) in Attribute, cut or padded with spaces to Width columns.
VOID PrintAt(UINTN Column, UINTN Row, UINTN Attribute, const CHAR16 *Text, UINTN Width);
VOID ClearArea(UINTN Left, UINTN Right, UINTN Top, UINTN Bottom, UINTN Attribute);
VOID DrawBox(UINTN Left, UINTN Right, UINTN Top, UINTN Bottom, UINTN Attribute);
UINTN TextWidth(const CHAR16 *Text);
// Waits for a key; with a second event, returns EFI_TIMEOUT when that fires first.
EFI_STATUS WaitForKey(EFI_INPUT_KEY *Key, EFI_EVENT Other);
// A box of lines centred on the console; waits for a key into *Key when Key is given.
VOID CreateDialog(EFI_INPUT_KEY *Key, const CHAR16 *const *Lines, UINTN Count);
// The four-line pop-up over the statement area (rows Top to Bottom - 1): Width inner columns, its first text row
// at Top + (Bottom - 6 - Top) / 2; a line beginning with a space is an input field (its interior in 0x07).
// The first text row and the box's left column are returned.
VOID FourLinePopup(UINTN Left, UINTN Right, UINTN Top, UINTN Bottom, UINTN Width, const CHAR16 *const (&Lines)[4],
                   UINTN *FirstRow, UINTN *Start);
// Shows the lines until ENTER.
VOID ShowMessage(const CHAR16 *Message);
UINTN ConsoleColumns();
UINTN ConsoleRows();
