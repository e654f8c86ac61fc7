/*
 * Calls the simple text output protocol over a screen model held in memory and compares three
 * things: the status returned, the protocol's Mode structure and the cells of the model. The
 * screen is built first, since the output works on it, and it offers three modes, numbered 0 to 2.
 * Refused calls must leave Mode as it was.
 */
#include <gtest/gtest.h>

#include "Devices/Console/TextOut.h"

namespace hostfw::console {
namespace {

class TextOutTest : public testing::Test {
 protected:
  ScreenModel screen{{{80, 25}, {80, 50}, {100, 31}}};
  TextOut out{screen};
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *con = out.protocol();

  // The protocol takes a non-const string, hence the cast for literals.
  EFI_STATUS print(const char16_t *text) { return con->OutputString(con, const_cast<CHAR16 *>(text)); }
};

TEST_F(TextOutTest, ModesAreReportedAndSelectable) {
  UINTN columns = 0;
  UINTN rows = 0;
  EXPECT_EQ(con->Mode->MaxMode, 3);
  EXPECT_EQ(con->QueryMode(con, 1, &columns, &rows), EFI_SUCCESS);
  EXPECT_EQ(columns, 80u);
  EXPECT_EQ(rows, 50u);
  EXPECT_EQ(con->QueryMode(con, 3, &columns, &rows), EFI_UNSUPPORTED);
  EXPECT_EQ(con->SetMode(con, 3), EFI_UNSUPPORTED);
  EXPECT_EQ(con->SetMode(con, 2), EFI_SUCCESS);
  EXPECT_EQ(con->Mode->Mode, 2);
  EXPECT_EQ(screen.columns(), 100u);
}

TEST_F(TextOutTest, ModeTracksCursorThroughWrapAndScroll) {
  // The last cell of the 80x25 mode. Printing there wraps to a row 25 that does not exist, so the
  // screen scrolls: x moves up to row 23 and the cursor stays on row 24.
  EXPECT_EQ(con->SetCursorPosition(con, 79, 24), EFI_SUCCESS);
  EXPECT_EQ(print(u"x"), EFI_SUCCESS);
  EXPECT_EQ(con->Mode->CursorColumn, 0);
  EXPECT_EQ(con->Mode->CursorRow, 24);
  EXPECT_EQ(screen.cell(79, 23).glyph, u'x');  // the screen scrolled by one row
}

TEST_F(TextOutTest, RefusalsLeaveStateAlone) {
  EXPECT_EQ(con->SetCursorPosition(con, 10, 5), EFI_SUCCESS);
  EXPECT_EQ(con->SetCursorPosition(con, 80, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(con->SetCursorPosition(con, 0, 25), EFI_UNSUPPORTED);
  EXPECT_EQ(con->SetAttribute(con, 0x100), EFI_UNSUPPORTED);
  EXPECT_EQ(con->Mode->CursorColumn, 10);
  EXPECT_EQ(con->Mode->CursorRow, 5);
  EXPECT_EQ(con->Mode->Attribute, 0x07);
  EXPECT_EQ(con->OutputString(con, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(TextOutTest, GlyphsAreTestedAndUnknownOnesReported) {
  EXPECT_EQ(con->TestString(con, const_cast<CHAR16 *>(u"a\u2554\u2550\r\n\b")), EFI_SUCCESS);
  EXPECT_EQ(con->TestString(con, const_cast<CHAR16 *>(u"a\x07")), EFI_UNSUPPORTED);
  // The literal is split because \x07b would be read as the single character 0x7B. a and b are
  // still printed and the unknown glyph takes no column, so the cursor ends at 2.
  EXPECT_EQ(print(u"a\x07"
                  u"b"),
            EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(con->Mode->CursorColumn, 2);
}

TEST_F(TextOutTest, AttributeCursorAndResetAreMirroredInMode) {
  EXPECT_EQ(con->SetAttribute(con, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLUE) | EFI_WIDE_ATTRIBUTE), EFI_SUCCESS);
  // Yellow is 0x0E, blue as background is 0x10 and the wide attribute is 0x80, which gives 0x9E.
  EXPECT_EQ(con->Mode->Attribute, 0x9E);
  EXPECT_EQ(con->EnableCursor(con, FALSE), EFI_SUCCESS);
  EXPECT_FALSE(con->Mode->CursorVisible);
  EXPECT_EQ(con->SetMode(con, 1), EFI_SUCCESS);
  print(u"abc");
  EXPECT_EQ(con->Reset(con, FALSE), EFI_SUCCESS);
  EXPECT_EQ(con->Mode->Mode, 0);
  EXPECT_EQ(con->Mode->Attribute, 0x07);
  EXPECT_TRUE(con->Mode->CursorVisible);
  EXPECT_EQ(con->Mode->CursorColumn, 0);
  EXPECT_EQ(screen.cell(0, 0).glyph, u' ');
}

}  // namespace
}  // namespace hostfw::console
