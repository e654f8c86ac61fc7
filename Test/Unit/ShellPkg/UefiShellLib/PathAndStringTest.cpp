// Path clean-up and the string helpers commands share.
#include <Library/MemoryAllocationLib.h>

#include "ShellFixture.h"

namespace {

using PathAndStringTest = ShellFixture;

TEST_F(PathAndStringTest, CleanUp) {
  struct Case {
    // Slashes become backslashes and doubled ones collapse. A ".." stops at the root, so
    // "fs0:\\.." keeps its backslash, and the path without a root, "a\\..b\\c\\..", comes back
    // unchanged.
    std::u16string Path, Clean;
  } const Cases[] = {
      {u"fs0:/a/./b/../c", u"fs0:\\a\\c"},
      {u"fs0:\\a\\b\\..", u"fs0:\\a\\"},
      {u"fs0:\\..", u"fs0:\\"},
      {u"a\\..b\\c\\..", u"a\\..b\\c\\.."},
      {u"fs0:\\a\\\\b", u"fs0:\\a\\b"},
      {u"fs0:\\a\\.", u"fs0:\\a\\"},
      {u"\\", u"\\"},
      // Each ".." of a run takes one more item away.
      {u"fs0:\\a\\b\\c\\..\\..", u"fs0:\\a\\"},
      {u"fs0:\\a\\b\\..\\..\\d", u"fs0:\\d"},
  };
  for (const Case &C : Cases) {
    // The clean-up writes into the buffer it is given, so each row is copied out of the const
    // table first.
    std::u16string Path = C.Path;
    EXPECT_EQ(std::u16string(ShellPathCleanUp(Path.data())), C.Clean) << std::string(C.Path.begin(), C.Path.end());
  }
  EXPECT_EQ(ShellPathCleanUp(nullptr), nullptr);
}

TEST_F(PathAndStringTest, DropLastItem) {
  struct Case {
    // Only the last item goes and the separator before it stays. A bare volume or root has nothing
    // to drop, and neither does "abc", which has no separator or colon.
    std::u16string Path, After;
    bool Dropped;
  } const Cases[] = {
      {u"fs0:\\a\\b", u"fs0:\\a\\", true}, {u"fs0:", u"fs0:", false}, {u"fs0:\\", u"fs0:\\", false},
      {u"fs0:a", u"fs0:", true},           {u"abc", u"abc", false},
  };
  for (const Case &C : Cases) {
    std::u16string Path = C.Path;
    EXPECT_EQ(ShellPathDropLastItem(Path.data()) != FALSE, C.Dropped);
    // The string object keeps its old length after the cut, so the text is read again up to its
    // new terminator.
    EXPECT_EQ(std::u16string(Path.c_str()), C.After);
  }
}

TEST_F(PathAndStringTest, DuplicateWithoutQuotes) {
  struct Case {
    // Single quotes vanish and a doubled quote inside text leaves one behind, so a\"\"b becomes
    // a\"b. A lone quote gives an empty copy, not an error.
    std::u16string Source, Copy;
  } const Cases[] = {{u"\"word\"", u"word"}, {u"a\"\"b", u"a\"b"}, {u"\"", u""}, {u"plain", u"plain"}};
  for (const Case &C : Cases) {
    CHAR16 *Copy = nullptr;
    ASSERT_EQ(ShellStrDupWithoutQuotes(C.Source.c_str(), &Copy), EFI_SUCCESS);
    EXPECT_EQ(std::u16string(Copy), C.Copy);
    PoolFree(Copy);
  }
}

TEST_F(PathAndStringTest, AppendGrowKeepsTheTextAndStartsAfreshAtSizeZero) {
  CHAR16 *Text = nullptr;
  UINTN Size = 0;
  ASSERT_NE(ShellStrAppendGrow(&Text, &Size, u"abc", 0), nullptr);
  // A count of 0 above appended the whole string; here 2 takes just "de" from "defgh".
  ASSERT_NE(ShellStrAppendGrow(&Text, &Size, u"defgh", 2), nullptr);
  EXPECT_EQ(std::u16string(Text), u"abcde");
  EXPECT_GE(Size, StrSize(Text));
  // With a size of zero the next call ignores the buffer Text points to and allocates a new one
  // without freeing the old, so the old pointer is kept to be freed here.
  CHAR16 *Stale = Text;
  UINTN Fresh = 0;
  ASSERT_NE(ShellStrAppendGrow(&Text, &Fresh, u"x", 0), nullptr);
  EXPECT_EQ(std::u16string(Text), u"x");
  PoolFree(Stale);
  PoolFree(Text);
  CHAR16 *Once = nullptr;
  // The size pointer may be null for a single append to a null string.
  ASSERT_NE(ShellStrAppendGrow(&Once, nullptr, u"one", 0), nullptr);
  EXPECT_EQ(std::u16string(Once), u"one");
  PoolFree(Once);
}

TEST_F(PathAndStringTest, CopyReplace) {
  struct Case {
    std::u16string Source;
    BOOLEAN SkipEscaped;
    // Size is in bytes: 8 bytes hold "[v]" and its terminator, so the second replacement in "%x%x"
    // does not fit and the first one remains in the buffer.
    UINTN Size;
    EFI_STATUS Status;
    std::u16string Result;
  } const Cases[] = {
      {u"a%xb", TRUE, 64, EFI_SUCCESS, u"a[v]b"},       {u"^%x", TRUE, 64, EFI_SUCCESS, u"^%x"},
      {u"^%x", FALSE, 64, EFI_SUCCESS, u"^[v]"},        {u"%x", TRUE, 64, EFI_SUCCESS, u"[v]"},
      {u"%x%x", TRUE, 8, EFI_BUFFER_TOO_SMALL, u"[v]"}, {u"", TRUE, 64, EFI_INVALID_PARAMETER, u""},
  };
  for (const Case &C : Cases) {
    // The 32 characters match the largest Size of 64 bytes, and the zero fill makes the buffer
    // read as empty when the call refuses an empty source.
    CHAR16 Buffer[32] = {};
    EXPECT_EQ(ShellStrCopyReplace(C.Source.c_str(), Buffer, C.Size, u"%x", u"[v]", C.SkipEscaped), C.Status);
    EXPECT_EQ(std::u16string(Buffer), C.Result) << std::string(C.Source.begin(), C.Source.end());
  }
}

}  // namespace
