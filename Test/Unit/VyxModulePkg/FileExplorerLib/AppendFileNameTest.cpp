// Joining a folder's path and a name, with "." and ".." folded.
#include <gtest/gtest.h>

#include <Library/FileExplorerLib.h>

#include "FakeMachine.h"
#include "PoolString.h"

namespace {

TEST(AppendFileName, FoldsTheCurrentAndParentFolders) {
  FakeMachine::Get().Reset();
  struct Case {
    const CHAR16 *Path;
    const CHAR16 *Name;
    std::u16string Joined;
  } const Cases[] = {
      {u"\\", u"x", u"\\x"},
      {u"\\a", u"b", u"\\a\\b"},
      {u"\\a", u".", u"\\a"},
      {u"\\a\\b", u"..", u"\\a\\b\\.."},  // the parent entry keeps its name
      {u"\\a\\b\\..", u"x", u"\\a\\x"},
      {u"\\a\\..", u"x", u"\\x"},
      {u"\\", u"..", u"\\.."},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(TakePoolString(AppendFileName(C.Path, C.Name)), C.Joined)
        << std::string(C.Joined.begin(), C.Joined.end());
  }
}

}  // namespace
