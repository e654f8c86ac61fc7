// The editors' key tables: which Ctrl slot a key reaches, and which byte and nibble a hex column shows.
#include <gtest/gtest.h>

#include "EditorShared/EditorShared.h"
#include "HexEdit/HexEditor.h"

namespace {

UINTN gCalled = 0;
// Returns an error on purpose: the dispatcher is expected to answer EFI_SUCCESS all the same, so
// its status tells whether a command was found and not how it ended.
EFI_STATUS CommandS() {
  gCalled = 19;
  return EFI_LOAD_ERROR;
}

TEST(EditorControlKeyTest, ControlCodesAndCtrlLettersReachTheirSlotOtherModifiersDoNot) {
  EDITOR_MENU_FUNCTION Table[EDITOR_CONTROL_SLOTS] = {};
  // A slot's index is its control code: Ctrl+S is 0x13, which is 19, and S is the 19th letter.
  Table[19] = CommandS;
  // The table has to be registered first, since the dispatch call receives only the key.
  EditorControlKeyInit(Table);
  struct Case {
    UINT32 Shift;
    CHAR16 Char;
    EFI_STATUS Status;
  };
  // A key counts either as a raw control code or as a letter with Ctrl held, in either case of the
  // letter. Ctrl with Shift, Alt, a digit, or a letter without Ctrl finds nothing. 0x12 is a
  // proper control code, but its slot 18 is empty.
  const Case Cases[] = {
      {0, 0x13, EFI_SUCCESS},
      {EFI_SHIFT_STATE_VALID, 0x13, EFI_SUCCESS},
      {EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, u's', EFI_SUCCESS},
      {EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED, u'S', EFI_SUCCESS},
      {EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_SHIFT_PRESSED, u's', EFI_NOT_FOUND},
      {EFI_SHIFT_STATE_VALID | EFI_LEFT_ALT_PRESSED, u's', EFI_NOT_FOUND},
      {EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, u'1', EFI_NOT_FOUND},
      {0, u's', EFI_NOT_FOUND},
      {0, 0x12, EFI_NOT_FOUND},
  };
  for (const Case &Each : Cases) {
    // Cleared for each case so that a refused key can be shown to have called nothing.
    gCalled = 0;
    EFI_KEY_DATA Key = {{SCAN_NULL, Each.Char}, {Each.Shift, 0}};
    EXPECT_EQ(EditorMenuBarDispatchControlKey(&Key), Each.Status)
        << std::hex << Each.Shift << " " << unsigned(Each.Char);
    EXPECT_EQ(gCalled, Each.Status == EFI_SUCCESS ? 19u : 0u);
  }
}

TEST(EditorControlKeyTest, ShiftAloneIsNoCommandModifier) {
  const EFI_KEY_DATA Upper = {{SCAN_NULL, u'A'}, {EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED, 0}};
  const EFI_KEY_DATA Ctrl = {{SCAN_NULL, u'a'}, {EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, 0}};
  const EFI_KEY_DATA Plain = {{SCAN_NULL, u'a'}, {0, 0}};
  EXPECT_FALSE(EditorKeyHasCommandModifier(&Upper));
  EXPECT_TRUE(EditorKeyHasCommandModifier(&Ctrl));
  EXPECT_FALSE(EditorKeyHasCommandModifier(&Plain));
}

TEST(HexBufferColumnToByteTest, ColumnsGiveTheirByteAndNibbleBlanksNone) {
  struct Case {
    UINTN Column;
    UINTN Byte;
    BOOLEAN High;
  };
  // Bytes count from 1 and take three columns each from column 10: high digit, low digit, blank.
  // One more blank follows byte 8, so byte 9 starts at 10 + 8 * 3 + 1 = 35. A low digit and a
  // blank both return FALSE; only Byte, 0 for a blank, tells them apart.
  const Case Cases[] = {{10, 1, TRUE},  {11, 1, FALSE}, {12, 0, FALSE}, {31, 8, TRUE},   {32, 8, FALSE},
                        {33, 0, FALSE}, {34, 0, FALSE}, {35, 9, TRUE},  {57, 16, FALSE}, {9, 0, FALSE}};
  for (const Case &Each : Cases) {
    // 99 is no expected answer, so a blank column passes only if the function really stores 0.
    UINTN Byte = 99;
    EXPECT_EQ(HexBufferColumnToByte(Each.Column, &Byte), Each.High) << Each.Column;
    EXPECT_EQ(Byte, Each.Byte) << Each.Column;
  }
}

TEST(HexMemRangeIsValidTest, RangesEndAtOrBelowFourGiB) {
  EXPECT_TRUE(HexMemRangeIsValid(0, 0x10));
  // 0xFFFFFFF0 + 0x10 is exactly 4 GiB: the end is exclusive and may touch the limit.
  EXPECT_TRUE(HexMemRangeIsValid(0xFFFFFFF0, 0x10));
  EXPECT_FALSE(HexMemRangeIsValid(0xFFFFFFF0, 0x20));
  EXPECT_FALSE(HexMemRangeIsValid(0x100000000, 1));
  EXPECT_FALSE(HexMemRangeIsValid(0, 0));
  // 1 + (2^64 - 1) wraps to 0, so a test of the sum alone would accept this range.
  EXPECT_FALSE(HexMemRangeIsValid(1, ~UINT64(0)));
}

}  // namespace
