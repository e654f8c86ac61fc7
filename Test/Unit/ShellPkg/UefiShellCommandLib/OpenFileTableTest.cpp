// The open-file table and the end-of-file test.
#include "ShellFixture.h"

namespace {

using OpenFileTableTest = ShellFixture;

TEST_F(OpenFileTableTest, RecordsLookUpAndRemove) {
  // Only the addresses of A and B matter; they serve as two distinct handles.
  int A = 0, B = 0;
  EXPECT_EQ(OpenFileTableAdd(&A, nullptr), &A);
  EXPECT_EQ(OpenFileTableGetPath(&A), nullptr);
  // Adding A again after the null path still leaves at most one record for it, since a single
  // remove below is enough and the second finds nothing.
  EXPECT_EQ(OpenFileTableAdd(&A, u"fs0:;blk2:"), &A);
  EXPECT_EQ(OpenFileTableAdd(&B, u"fs1:"), &B);
  EXPECT_EQ(std::u16string(OpenFileTableGetPath(&A)), u"fs0:;blk2:");
  EXPECT_TRUE(OpenFileTableRemove(&A));
  EXPECT_FALSE(OpenFileTableRemove(&A));
  EXPECT_EQ(std::u16string(OpenFileTableGetPath(&B)), u"fs1:");
  // B stays for the library's destructor to free.
}

// Position 3 of "abc" is the end and 1 is not; an empty file is at its end at 0. The position must
// be unchanged after either answer.
TEST_F(OpenFileTableTest, AtEndKeepsThePosition) {
  struct Case {
    std::string Text;
    UINT64 Position;
    bool AtEnd;
  } const Cases[] = {{"", 0, true}, {"abc", 3, true}, {"abc", 1, false}};
  for (const Case &C : Cases) {
    File = C.Text;
    FilePosition = C.Position;
    EXPECT_EQ(ShellFileHandleAtEnd(FileHandle) != FALSE, C.AtEnd);
    EXPECT_EQ(FilePosition, C.Position);
  }
}

}  // namespace
