// Simple text output on a terminal: one 80x25 mode, colours, cursor moves and clearing as ANSI escape
// sequences, and characters in UTF-8 on a VT-UTF8 terminal or as their nearest ASCII elsewhere.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>

#include "TerminalImpl.h"

namespace {

// Bytes gathered before they go to the port in one write.
constexpr UINTN OutputChunk = 128;
// EFI colour numbers to ANSI ones.
constexpr UINT8 AnsiColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct BoxFallback {
  CHAR16 Character;
  CHAR8 Ascii;
};
// The box-drawing, block and arrow characters a form draws, as ASCII.
constexpr BoxFallback BoxFallbacks[] = {
    {0x2500, '-'}, {0x2502, '|'}, {0x250C, '+'}, {0x2510, '+'}, {0x2514, '+'}, {0x2518, '+'},
    {0x251C, '+'}, {0x2524, '+'}, {0x252C, '+'}, {0x2534, '+'}, {0x253C, '+'}, {0x2550, '='},
    {0x2551, '|'}, {0x2554, '+'}, {0x2557, '+'}, {0x255A, '+'}, {0x255D, '+'}, {0x2560, '+'},
    {0x2563, '+'}, {0x2588, '#'}, {0x2591, '#'}, {0x2191, '^'}, {0x2193, 'v'}, {0x2190, '<'},
    {0x2192, '>'}, {0x25B2, '^'}, {0x25BC, 'v'}, {0x25BA, '>'}, {0x25C4, '<'}, {0x00A0, ' '},
};

// UEFI's width markers, which draw nothing: OutputString drops them without sending a byte or
// moving the cursor.
constexpr CHAR16 NarrowMarker = 0xFFF0, WideMarker = 0xFFF1;

// Collects the bytes of one protocol call on the stack and sends them to the port in chunks. The
// destructor sends what is left but cannot report a failure, so callers that need the status call
// Flush themselves before returning. Copying is ruled out because each copy would send the same
// bytes.
class Output {
 public:
  explicit Output(TERMINAL_DEV *Terminal) : mTerminal(Terminal) {}
  ~Output() { Flush(); }
  Output(const Output &) = delete;
  Output &operator=(const Output &) = delete;

  void Byte(UINT8 Value) {
    if (mCount == OutputChunk) {
      Flush();
    }
    mBytes[mCount++] = Value;
  }
  void Text(const CHAR8 *Ascii) {
    for (; *Ascii != '\0'; ++Ascii) {
      Byte(UINT8(*Ascii));
    }
  }
  EFI_STATUS Flush() {
    UINTN Size = mCount;
    const EFI_STATUS Status =
        mCount == 0 ? EFI_SUCCESS : mTerminal->SerialIo->Write(mTerminal->SerialIo, &Size, mBytes);
    // Emptied after a failed write as well, so the bytes that failed are not sent again with the
    // next chunk.
    mCount = 0;
    // An error sticks: a later chunk that succeeds does not hide it, so the last Flush speaks for
    // the whole output.
    mStatus = EFI_ERROR(Status) ? Status : mStatus;
    return mStatus;
  }

 private:
  TERMINAL_DEV *mTerminal;
  UINT8 mBytes[OutputChunk];
  UINTN mCount = 0;
  EFI_STATUS mStatus = EFI_SUCCESS;
};

void EscapeSequence(Output &Out, const CHAR8 *Format, UINT32 First, UINT32 Second = 0) {
  // The longest sequence built in this file, such as ESC[0;1;37;47m, has 12 characters, so it fits
  // with its terminator.
  CHAR8 Text[24];
  AsciiFormat(Text, sizeof(Text), Format, First, Second);
  Out.Text(Text);
}

// What stands for a character on this terminal; 0 for one it has nothing for.
CHAR8 AsciiFor(CHAR16 Character) {
  if (Character >= 0x20 && Character < 0x7F) {
    return CHAR8(Character);
  }
  for (const BoxFallback &Fallback : BoxFallbacks) {
    if (Fallback.Character == Character) {
      return Fallback.Ascii;
    }
  }
  return 0;
}

void PutCharacter(Output &Out, TERMINAL_TYPE Type, CHAR16 Character) {
  // Two bytes below 0x800, three from there on. U+00E9 becomes C3 A9, and U+2500 becomes E2 94 80.
  if (Type == TerminalVtUtf8 && Character >= 0x80) {
    if (Character < 0x800) {
      Out.Byte(UINT8(0xC0 | (Character >> 6)));
    } else {
      Out.Byte(UINT8(0xE0 | (Character >> 12)));
      Out.Byte(UINT8(0x80 | ((Character >> 6) & 0x3F)));
    }
    Out.Byte(UINT8(0x80 | (Character & 0x3F)));
    return;
  }
  const CHAR8 Ascii = AsciiFor(Character);
  // The question mark fills the column of a character that cannot be shown, which keeps the
  // terminal's cursor in step with the recorded one.
  Out.Byte(UINT8(Ascii != 0 ? Ascii : '?'));
}

// The recorded position counts from 0 and the terminal's from 1, row first: column 0, row 0 is
// sent as ESC[1;1H. The range is not checked here, so callers must pass a position inside the
// screen.
void MoveCursor(Output &Out, TERMINAL_DEV *Terminal, INT32 Column, INT32 Row) {
  Terminal->Mode.CursorColumn = Column;
  Terminal->Mode.CursorRow = Row;
  EscapeSequence(Out, "\x1b[%d;%dH", UINT32(Row + 1), UINT32(Column + 1));
}

void NextLine(Output &Out, TERMINAL_DEV *Terminal) {
  // On the last row the terminal scrolls instead, so the recorded row stays at 24. The column is
  // left alone, as only a carriage return resets it.
  if (Terminal->Mode.CursorRow + 1 < INT32(TERMINAL_ROWS)) {
    ++Terminal->Mode.CursorRow;
  }
  Out.Byte('\n');
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  TERMINAL_DEV *Terminal = TerminalFromTextOut(This);
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Output Out(Terminal);
  EFI_SIMPLE_TEXT_OUTPUT_MODE &Mode = Terminal->Mode;
  bool AllShown = true;
  for (; *String != 0; ++String) {
    switch (const CHAR16 Character = *String) {
      case CHAR_CARRIAGE_RETURN:
        Mode.CursorColumn = 0;
        Out.Byte('\r');
        break;
      case CHAR_LINEFEED:
        NextLine(Out, Terminal);
        break;
      case CHAR_BACKSPACE:
        // At column 0 nothing is sent, so neither the record nor the terminal steps back beyond
        // the line's start.
        if (Mode.CursorColumn > 0) {
          --Mode.CursorColumn;
          Out.Byte('\b');
        }
        break;
      case NarrowMarker:
      case WideMarker:
        break;
      default:
        AllShown &= Terminal->Type == TerminalVtUtf8 || AsciiFor(Character) != 0;
        PutCharacter(Out, Terminal->Type, Character);
        // The terminal wraps at its last column as the console does.
        if (++Mode.CursorColumn == INT32(TERMINAL_COLUMNS)) {
          // A character written in column 79 brings the count to 80, and the position becomes
          // column 0 of the next row. On row 24 the row stays, as in NextLine.
          Mode.CursorColumn = 0;
          if (Mode.CursorRow + 1 < INT32(TERMINAL_ROWS)) {
            ++Mode.CursorRow;
          }
        }
        break;
    }
  }
  // Flushing here, not in the destructor, is what lets a failed write be returned; it takes
  // precedence over the glyph warning.
  if (EFI_ERROR(Out.Flush())) {
    return EFI_DEVICE_ERROR;
  }
  return AllShown ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH;
}

EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *String) {
  TERMINAL_DEV *Terminal = TerminalFromTextOut(This);
  if (String == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (; *String != 0; ++String) {
    const CHAR16 Character = *String;
    // Control characters below 0x20 are accepted on each type, and a VT-UTF8 terminal accepts
    // every character.
    if (Character >= 0x20 && Terminal->Type != TerminalVtUtf8 && AsciiFor(Character) == 0) {
      return EFI_UNSUPPORTED;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN ModeNumber, UINTN *Columns, UINTN *Rows) {
  if (Columns == nullptr || Rows == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  *Columns = TERMINAL_COLUMNS;
  *Rows = TERMINAL_ROWS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Attribute) {
  TERMINAL_DEV *Terminal = TerminalFromTextOut(This);
  // Seven bits are valid: 0 to 2 the foreground, 3 the brightness, 4 to 6 the background.
  if (Attribute > 0x7F) {
    return EFI_UNSUPPORTED;
  }
  Terminal->Mode.Attribute = INT32(Attribute);
  Output Out(Terminal);
  // The leading 0 clears earlier attributes, so brightness does not linger. Attribute 0x1F is
  // bright, foreground 7 and background 1, which AnsiColours turns into ESC[0;1;37;44m.
  EscapeSequence(Out, (Attribute & EFI_BRIGHT) != 0 ? "\x1b[0;1;%d;%dm" : "\x1b[0;%d;%dm",
                 30 + AnsiColours[Attribute & 7], 40 + AnsiColours[(Attribute >> 4) & 7]);
  return EFI_ERROR(Out.Flush()) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  TERMINAL_DEV *Terminal = TerminalFromTextOut(This);
  Output Out(Terminal);
  Out.Text("\x1b[2J");
  // The erase sequence does not move the cursor, so it is sent home separately, which also resets
  // the recorded position.
  MoveCursor(Out, Terminal, 0, 0);
  return EFI_ERROR(Out.Flush()) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN Column, UINTN Row) {
  TERMINAL_DEV *Terminal = TerminalFromTextOut(This);
  // Rejects an outside position before anything is recorded or sent; MoveCursor relies on this.
  if (Column >= TERMINAL_COLUMNS || Row >= TERMINAL_ROWS) {
    return EFI_UNSUPPORTED;
  }
  Output Out(Terminal);
  MoveCursor(Out, Terminal, INT32(Column), INT32(Row));
  return EFI_ERROR(Out.Flush()) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN Visible) {
  TERMINAL_DEV *Terminal = TerminalFromTextOut(This);
  Terminal->Mode.CursorVisible = Visible;
  Output Out(Terminal);
  Out.Text(Visible ? "\x1b[?25h" : "\x1b[?25l");
  return EFI_ERROR(Out.Flush()) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN ModeNumber) {
  if (ModeNumber != 0) {
    return EFI_UNSUPPORTED;
  }
  // Replaces the -1 set by TerminalTextOutInit, after which the mode counts as set.
  TerminalFromTextOut(This)->Mode.Mode = 0;
  return ClearScreen(This);
}

EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN) {
  // The colours go first, so that a terminal which erases with its current background clears to
  // the default one.
  const EFI_STATUS Status = SetAttribute(This, EFI_LIGHTGRAY);
  return EFI_ERROR(Status) ? Status : SetMode(This, 0);
}

}  // namespace

// Steps back from the embedded protocol to its record, so This must be the TextOut of a
// TERMINAL_DEV. The driver checks the signature afterwards when the interface came from a handle.
TERMINAL_DEV *TerminalFromTextOut(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  return reinterpret_cast<TERMINAL_DEV *>(reinterpret_cast<UINT8 *>(This) - OFFSET_OF(TERMINAL_DEV, TextOut));
}

VOID TerminalTextOutInit(TERMINAL_DEV *Terminal) {
  // Mode -1 until the first SetMode, so the console's user sets it (and the screen is cleared then).
  Terminal->Mode = {1, -1, EFI_LIGHTGRAY, 0, 0, TRUE};
  // The protocol's mode pointer leads into the same record, so the record must stay at its address
  // while the protocol is in use. Nothing is sent to the port here.
  Terminal->TextOut = {Reset,        OutputString, TestString,        QueryMode,    SetMode,
                       SetAttribute, ClearScreen,  SetCursorPosition, EnableCursor, &Terminal->Mode};
}
