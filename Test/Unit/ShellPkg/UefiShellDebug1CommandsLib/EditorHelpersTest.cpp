// The helpers both editors share: which names they accept, and blanking a row without scrolling the screen.
#include <string>

#include "ShellFixture.h"
#include "UefiShellDebug1CommandsLib.h"

namespace {

TEST(EditorFileNameIsValidTest, AcceptsPathsAndRefusesWhatNoVolumeTakes) {
  // Long is one character over the limit. The accepted case with Long.substr(1) has 255 characters
  // after "fs0:\", 260 in all, so the limit applies to the last name in the path and not to the
  // whole path.
  const std::u16string Long(256, u'n');
  struct Case {
    std::u16string Name;
    bool Valid;
  };
  const Case Cases[] = {
      {u"fs0:\\a\\b.txt", true}, {u"b:c", true},   {u"plain", true}, {u"fs0:\\" + Long.substr(1), true},
      {u"fs0:\\dir\\", false},   {u"fs0:", false}, {u"", false},     {Long, false},
      {u"a?b", false},           {u"a|b", false},  {u"a\tb", false}, {u"a\"b", false},
      {u"a*b", false},           {u"a/b", false},  {u"a<b", false},  {u"a>b", false},
  };
  for (const Case &Each : Cases) {
    // Comparing with FALSE turns the BOOLEAN into a bool, so any nonzero answer counts as valid.
    EXPECT_EQ(EditorFileNameIsValid(reinterpret_cast<const CHAR16 *>(Each.Name.c_str())) != FALSE, Each.Valid)
        << std::string(Each.Name.begin(), Each.Name.end());
  }
}

class EditorBlankRowTest : public ShellFixture {};

TEST_F(EditorBlankRowTest, BlanksWholeRowsButNeverTheBottomRightCell) {
  // The last row gets only 79 characters, because filling its 80th cell would scroll the screen
  // and shift the rows under test.
  for (uint32_t Row = 0; Row < 25; Row++) {
    gST->ConOut->SetCursorPosition(gST->ConOut, 0, Row);
    gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(Row == 24 ? std::u16string(79, u'x').c_str()
                                                                          : std::u16string(80, u'x').c_str()));
  }
  // The count is taken after the fill, so only scrolling caused by EditorBlankRow can change it.
  const uint64_t Scrolled = Screen.scrolledRows();
  // Rows count from 1 here: 12 blanks screen row 11 and 25 blanks screen row 24. Row 0 blanks the
  // top row, and screen row 1 must stay full.
  EditorBlankRow(0, 80, 25);
  EditorBlankRow(12, 80, 25);
  EditorBlankRow(25, 80, 25);
  EXPECT_EQ(Screen.scrolledRows(), Scrolled);
  EXPECT_EQ(ScreenRow(0), u"");
  EXPECT_EQ(ScreenRow(11), u"");
  EXPECT_EQ(ScreenRow(1), std::u16string(80, u'x'));
  EXPECT_EQ(ScreenRow(24), u"");
}

}  // namespace
