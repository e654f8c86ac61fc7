// Reading text lines through the shell protocol, in UCS-2 after a byte-order mark or in ASCII.
#include <string>

#include "ShellFixture.h"

namespace {

using ReadLineTest = ShellFixture;

std::string Ucs2(std::u16string_view Text) {
  // The length is given in bytes, two for each character; a string built from a plain char pointer
  // would end at the first zero byte, which is the high half of an ASCII letter.
  return std::string(reinterpret_cast<const char *>(Text.data()), Text.size() * sizeof(char16_t));
}

TEST_F(ReadLineTest, Ucs2WithMarkAndATooSmallBuffer) {
  File = Ucs2(u"\uFEFFab\r\nc");
  BOOLEAN Ascii = TRUE;
  CHAR16 Small[2] = {};
  UINTN Size = sizeof(Small);
  EXPECT_EQ(ShellFileHandleReadLine(FileHandle, Small, &Size, FALSE, &Ascii), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 8u);
  // A line that does not fit puts the position back where it was, so the retry with a larger
  // buffer reads the mark and the whole line again.
  EXPECT_EQ(FilePosition, 0u);
  CHAR16 Line[8] = {};
  Size = sizeof(Line);
  EXPECT_EQ(ShellFileHandleReadLine(FileHandle, Line, &Size, FALSE, &Ascii), EFI_SUCCESS);
  EXPECT_FALSE(Ascii);
  EXPECT_EQ(std::u16string(Line), u"ab");
  // Size is both input and output, so it has to be set again before every read.
  Size = sizeof(Line);
  // The last line has no line end, so its text arrives together with the end-of-file status; a
  // caller that drops the buffer on that status loses "c".
  EXPECT_EQ(ShellFileHandleReadLine(FileHandle, Line, &Size, FALSE, &Ascii), EFI_END_OF_FILE);
  EXPECT_EQ(std::u16string(Line), u"c");
}

TEST_F(ReadLineTest, TruncateLeavesThePositionBehindTheLine) {
  File = "abcdef\nxy\n";
  BOOLEAN Ascii = FALSE;
  CHAR16 Line[3] = {};
  // The size passed is one character short of the array, which keeps the last element zero
  // whatever the call writes.
  UINTN Size = sizeof(Line) - sizeof(CHAR16);
  EXPECT_EQ(ShellFileHandleReadLine(FileHandle, Line, &Size, TRUE, &Ascii), EFI_BUFFER_TOO_SMALL);
  EXPECT_TRUE(Ascii);
  // Truncating consumes the rest of the line: six letters and the newline make 7, where "xy"
  // begins.
  EXPECT_EQ(FilePosition, 7u);
}

TEST_F(ReadLineTest, CopiesLineByLineAndNullAtTheEnd) {
  struct Case {
    std::string Text;
    std::u16string First, Second;
  } const Cases[] = {
      {"one\r\ntwo\n", u"one", u"two"},
      {"one\ntwo", u"one", u"two"},
      {"", u"(none)", u"(none)"},
  };
  for (const Case &C : Cases) {
    File = C.Text;
    FilePosition = 0;
    BOOLEAN Ascii = FALSE;
    // A third read is made after both lines, and it must return null, written as "(none)" in the
    // table.
    for (const std::u16string &Expected : {C.First, C.Second, std::u16string(u"(none)")}) {
      CHAR16 *Line = ShellFileHandleReadLineCopy(FileHandle, &Ascii);
      EXPECT_EQ(Line == nullptr ? std::u16string(u"(none)") : std::u16string(Line), Expected) << C.Text;
      if (Line != nullptr) {
        PoolFree(Line);
      }
    }
  }
  EXPECT_EQ(ShellFileHandleReadLine(nullptr, nullptr, nullptr, FALSE, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
