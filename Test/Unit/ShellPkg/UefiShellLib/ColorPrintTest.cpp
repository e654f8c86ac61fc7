// Printing with colour escapes: the text goes to standard output, the colours and positions to the screen.
#include <string>

#include "ShellFixture.h"

namespace {

class ColorPrintTest : public ShellFixture {
 protected:
  uint8_t AttributeAt(uint32_t Column, uint32_t Row) const { return Screen.cell(Column, Row).attribute; }
  void StartWith(UINTN Attribute) { gST->ConOut->SetAttribute(gST->ConOut, Attribute); }
};

TEST_F(ColorPrintTest, EscapesChangeTheAttributeAndTheEndRestoresIt) {
  struct Case {
    UINTN Start;
    // Name is the attribute expected inside %H and Rest the one after %N. %H sets the bright
    // foreground bit and keeps the background: 0x17 becomes 0x1F, and 0x1F stays as it is.
    uint8_t Name, Rest;
  } const Cases[] = {{0x07, 0x0F, 0x07}, {0x1F, 0x1F, 0x1F}, {0x17, 0x1F, 0x17}};
  for (const Case &C : Cases) {
    gST->ConOut->ClearScreen(gST->ConOut);
    StartWith(C.Start);
    // -1 for both positions prints at the cursor, which ClearScreen has put at the top left.
    // Column 3 is the blank after "ls:", already past %N.
    ASSERT_EQ(ShellPrintAt(-1, -1, u"%H%s%N: Too many arguments.\r\n", u"ls"), EFI_SUCCESS);
    EXPECT_EQ(TakeOutput(), u"ls: Too many arguments.\r\n");
    EXPECT_EQ(AttributeAt(0, 0), C.Name);
    EXPECT_EQ(AttributeAt(3, 0), C.Rest);
    // The console's attribute itself must be back at the starting value, not just the colour of
    // the last cells.
    EXPECT_EQ(gST->ConOut->Mode->Attribute, INT32(C.Start));
  }
}

TEST_F(ColorPrintTest, EscapesInArgumentsActAndOtherPercentsStay) {
  StartWith(0x07);
  // %H acts even inside an argument, so the b in column 1 is bright. The unknown %q and the lone %
  // at the end are printed as they stand.
  ShellPrintAt(-1, -1, u"%s|%s|%s", u"a%Hb", u"c%qd", u"e%");
  EXPECT_EQ(TakeOutput(), u"ab|c%qd|e%");
  EXPECT_EQ(ScreenRow(0), u"ab|c%qd|e%");
  EXPECT_EQ(AttributeAt(0, 0), 0x07);
  EXPECT_EQ(AttributeAt(1, 0), 0x0F);
}

TEST_F(ColorPrintTest, CaretPercentShowsOnlyThePercentOnTheConsole) {
  ShellPrintAt(-1, -1, u"%s", u"5^%");
  // Standard output keeps the caret; only the screen drops it.
  EXPECT_EQ(TakeOutput(), u"5^%");
  EXPECT_EQ(ScreenRow(0), u"5%");
}

TEST_F(ColorPrintTest, PositionsMoveTheCursorOnlyWhenBothAreGiven) {
  ShellPrintAt(4, 2, u"x");
  EXPECT_EQ(ScreenRow(2), u"    x");
  // With no row given the text goes on at the cursor, directly after the x.
  ShellPrintAt(5, -1, u"y");
  EXPECT_EQ(ScreenRow(2), u"    xy");
}

TEST_F(ColorPrintTest, RedirectedOutputGetsTextWithoutEscapes) {
  Redirected = true;
  StartWith(0x07);
  ShellPrintAt(-1, -1, u"%EWarning%N: %s", u"disk");
  // Escapes are removed from redirected text too, while screen and attribute stay untouched.
  EXPECT_EQ(TakeOutput(), u"Warning: disk");
  EXPECT_EQ(ScreenRow(0), u"");
  EXPECT_EQ(gST->ConOut->Mode->Attribute, 0x07);
}

TEST_F(ColorPrintTest, LongTextIsCutAtThePrintBuffer) {
  Redirected = true;
  const std::u16string Long(9000, u'a');
  ShellPrintAt(-1, -1, u"%s", Long.c_str());
  // The buffer size is in bytes, so it is divided by the character size, less one for the
  // terminator.
  EXPECT_EQ(TakeOutput().size(), SHELL_PRINT_BUFFER_BYTES / sizeof(CHAR16) - 1);
  EXPECT_EQ(ShellPrintAt(-1, -1, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
