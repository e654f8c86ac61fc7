// EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL with its mode record, attributes and drawing characters.
#pragma once

#include "Uefi/UefiBaseType.h"

// Text goes out through OutputString at the cursor, in the current attribute, and both are carried
// in the mode record that Mode points to. Callers read that record and change it only through the
// calls, since a direct write would not reach the device. Attributes are built from the colour
// constants, and the drawing characters are ordinary characters to put in a string.
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;

struct EFI_SIMPLE_TEXT_OUTPUT_MODE {
  // One more than the highest mode number: with 3, QueryMode and SetMode take 0 to 2.
  INT32 MaxMode;
  INT32 Mode;
  // Save this before changing colours and pass it to SetAttribute to restore them.
  INT32 Attribute;
  INT32 CursorColumn;
  INT32 CursorRow;
  BOOLEAN CursorVisible;
};

using EFI_TEXT_RESET = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN BOOLEAN ExtendedVerification);
using EFI_TEXT_STRING = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String);
using EFI_TEXT_TEST_STRING = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN CHAR16 *String);
using EFI_TEXT_QUERY_MODE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN ModeNumber,
                                                 OUT UINTN *Columns, OUT UINTN *Rows);
using EFI_TEXT_SET_MODE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN ModeNumber);
using EFI_TEXT_SET_ATTRIBUTE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN Attribute);
using EFI_TEXT_CLEAR_SCREEN = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
using EFI_TEXT_SET_CURSOR_POSITION = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN UINTN Column,
                                                          IN UINTN Row);
using EFI_TEXT_ENABLE_CURSOR = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, IN BOOLEAN Visible);

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_TEXT_RESET Reset;
  EFI_TEXT_STRING OutputString;
  // Checks whether the device can show every character of the string, without printing it; useful
  // before relying on box drawing.
  EFI_TEXT_TEST_STRING TestString;
  // Not every number below MaxMode need be supported, so check the result before using Columns and
  // Rows.
  EFI_TEXT_QUERY_MODE QueryMode;
  // Also clears the screen and puts the cursor at the top left.
  EFI_TEXT_SET_MODE SetMode;
  // Affects only text written afterwards, and the background used by ClearScreen.
  EFI_TEXT_SET_ATTRIBUTE SetAttribute;
  EFI_TEXT_CLEAR_SCREEN ClearScreen;
  // Column and row count from zero, so an 80 by 25 screen ends at 79, 24.
  EFI_TEXT_SET_CURSOR_POSITION SetCursorPosition;
  EFI_TEXT_ENABLE_CURSOR EnableCursor;
  EFI_SIMPLE_TEXT_OUTPUT_MODE *Mode;
};

inline constexpr UINTN EFI_BLACK = 0x00;
inline constexpr UINTN EFI_BLUE = 0x01;
inline constexpr UINTN EFI_GREEN = 0x02;
inline constexpr UINTN EFI_CYAN = 0x03;
inline constexpr UINTN EFI_RED = 0x04;
inline constexpr UINTN EFI_MAGENTA = 0x05;
inline constexpr UINTN EFI_BROWN = 0x06;
inline constexpr UINTN EFI_LIGHTGRAY = 0x07;
// The intensity bit. Alone it is bright black, so it equals EFI_DARKGRAY, and added to a colour it
// gives the light form: EFI_RED | EFI_BRIGHT is 0x0C, EFI_LIGHTRED.
inline constexpr UINTN EFI_BRIGHT = 0x08;
inline constexpr UINTN EFI_DARKGRAY = 0x08;
inline constexpr UINTN EFI_LIGHTBLUE = 0x09;
inline constexpr UINTN EFI_LIGHTGREEN = 0x0A;
inline constexpr UINTN EFI_LIGHTCYAN = 0x0B;
inline constexpr UINTN EFI_LIGHTRED = 0x0C;
inline constexpr UINTN EFI_LIGHTMAGENTA = 0x0D;
inline constexpr UINTN EFI_YELLOW = 0x0E;
inline constexpr UINTN EFI_WHITE = 0x0F;
// The background constants are already shifted into bits 4 to 6, so combine them with a foreground
// by a plain OR: EFI_WHITE | EFI_BACKGROUND_BLUE is 0x1F.
inline constexpr UINTN EFI_BACKGROUND_BLACK = 0x00;
inline constexpr UINTN EFI_BACKGROUND_BLUE = 0x10;
inline constexpr UINTN EFI_BACKGROUND_GREEN = 0x20;
inline constexpr UINTN EFI_BACKGROUND_CYAN = 0x30;
inline constexpr UINTN EFI_BACKGROUND_RED = 0x40;
inline constexpr UINTN EFI_BACKGROUND_MAGENTA = 0x50;
inline constexpr UINTN EFI_BACKGROUND_BROWN = 0x60;
inline constexpr UINTN EFI_BACKGROUND_LIGHTGRAY = 0x70;
// Lies just above the three background bits, which is why there are no bright backgrounds.
inline constexpr UINTN EFI_WIDE_ATTRIBUTE = 0x80;
// Takes the background as an unshifted colour from 0 to 7: EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE) is
// 0x0E | 0x10 = 0x1E. An EFI_BACKGROUND_ constant would be shifted twice, to 0x100 for blue, and a
// colour of 8 or more would set EFI_WIDE_ATTRIBUTE.
constexpr UINTN EFI_TEXT_ATTR(UINTN Foreground, UINTN Background) {
  return Foreground | (Background << 4);
}

// The names tell which way the arms run from the middle of the cell, not which corner it is:
// DOWN_RIGHT is the top left corner of a box.
inline constexpr CHAR16 BOXDRAW_HORIZONTAL = 0x2500;
inline constexpr CHAR16 BOXDRAW_VERTICAL = 0x2502;
inline constexpr CHAR16 BOXDRAW_DOWN_RIGHT = 0x250c;
inline constexpr CHAR16 BOXDRAW_DOWN_LEFT = 0x2510;
inline constexpr CHAR16 BOXDRAW_UP_RIGHT = 0x2514;
inline constexpr CHAR16 BOXDRAW_UP_LEFT = 0x2518;
inline constexpr CHAR16 BOXDRAW_VERTICAL_RIGHT = 0x251c;
inline constexpr CHAR16 BOXDRAW_VERTICAL_LEFT = 0x2524;
inline constexpr CHAR16 BOXDRAW_DOWN_HORIZONTAL = 0x252c;
inline constexpr CHAR16 BOXDRAW_UP_HORIZONTAL = 0x2534;
inline constexpr CHAR16 BOXDRAW_VERTICAL_HORIZONTAL = 0x253c;
inline constexpr CHAR16 BOXDRAW_DOUBLE_HORIZONTAL = 0x2550;
inline constexpr CHAR16 BOXDRAW_DOUBLE_VERTICAL = 0x2551;
inline constexpr CHAR16 BOXDRAW_DOUBLE_DOWN_RIGHT = 0x2554;
inline constexpr CHAR16 BOXDRAW_DOUBLE_DOWN_LEFT = 0x2557;
inline constexpr CHAR16 BOXDRAW_DOUBLE_UP_RIGHT = 0x255a;
inline constexpr CHAR16 BOXDRAW_DOUBLE_UP_LEFT = 0x255d;
inline constexpr CHAR16 BLOCKELEMENT_FULL_BLOCK = 0x2588;
inline constexpr CHAR16 BLOCKELEMENT_LIGHT_SHADE = 0x2591;
inline constexpr CHAR16 GEOMETRICSHAPE_UP_TRIANGLE = 0x25b2;
inline constexpr CHAR16 GEOMETRICSHAPE_RIGHT_TRIANGLE = 0x25ba;
inline constexpr CHAR16 GEOMETRICSHAPE_DOWN_TRIANGLE = 0x25bc;
inline constexpr CHAR16 GEOMETRICSHAPE_LEFT_TRIANGLE = 0x25c4;
inline constexpr CHAR16 ARROW_LEFT = 0x2190;
inline constexpr CHAR16 ARROW_UP = 0x2191;
inline constexpr CHAR16 ARROW_RIGHT = 0x2192;
inline constexpr CHAR16 ARROW_DOWN = 0x2193;
// This and NARROW_CHAR are switches inside a string that set the glyph width for the characters
// after them; they take up no column themselves.
inline constexpr CHAR16 WIDE_CHAR = 0xFFF1;
inline constexpr CHAR16 NARROW_CHAR = 0xFFF2;

inline constinit EFI_GUID gEfiSimpleTextOutProtocolGuid = {
    0x387477c2, 0x69c7, 0x11d2, {0x8e, 0x39, 0x00, 0xa0, 0xc9, 0x69, 0x72, 0x3b}};
