// help's list of command names: one buffer of names in collation order, whatever order they arrive in.
#include <string>
#include <vector>

#include "Level3Commands.h"
#include "ShellFixture.h"

namespace {

class HelpListTest : public ShellFixture {
 protected:
  void TearDown() override {
    if (List != nullptr) {
      PoolFree(List);
    }
    ShellFixture::TearDown();
  }
  // The names up to the empty one at the end, which must close the buffer exactly.
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> Out;
    const CHAR16 *Name = List;
    for (; *Name != u'\0'; Name += StrLen(Name) + 1) {
      Out.push_back(Name);
    }
    EXPECT_EQ(UINTN(reinterpret_cast<const UINT8 *>(Name + 1) - reinterpret_cast<const UINT8 *>(List)), Size);
    return Out;
  }

  CHAR16 *List = nullptr;
  UINTN Size = 0;
};

TEST_F(HelpListTest, NamesGoInCollationOrderAndEqualNamesStay) {
  for (const CHAR16 *Name : {u"stall", u"Echo", u"alias", u"", u"exit", u"echo", u"zz", u"a"}) {
    EXPECT_EQ(HelpInsertSorted(&List, &Size, Name), EFI_SUCCESS);
  }
  EXPECT_EQ(HelpInsertSorted(&List, &Size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"a", u"alias", u"Echo", u"echo", u"exit", u"stall", u"zz"}));
}

}  // namespace
