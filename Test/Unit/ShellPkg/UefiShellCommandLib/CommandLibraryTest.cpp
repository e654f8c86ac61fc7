// A command library's start: its strings published, its commands registered in table order; its stop.
#include <Library/HiiPackageBuilder.h>

#include "ShellFixture.h"

namespace {

SHELL_STATUS EFIAPI Handler(EFI_HANDLE, EFI_SYSTEM_TABLE *) {
  return 0;
}
CONST CHAR16 *EFIAPI ManFile() {
  return u"ShellCommands";
}

constexpr EFI_GUID kPackageList = {0x1b2c3d4e, 0x5f60, 0x4172, {0x83, 0x94, 0xa5, 0xb6, 0xc7, 0xd8, 0xe9, 0xfa}};
// String 7 is the help text that the command "two" names below.
constexpr HiiBuild::StringEntry kEnglish[] = {{1, u"English"}, {7, u"help of two"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", 1, kEnglish};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable>();
// A package list that holds no package: there is nothing to publish.
constexpr UINT32 kNoPackages = sizeof(UINT32);

// The entry with the null name ends the table. "two" stands before "one", so the table is not in
// name order, and "deep" asks for one level more than the shell supports.
constexpr SHELL_LIBRARY_COMMAND kCommands[] = {
    {u"two", Handler, 2, FALSE, 7},
    {u"one", Handler, 1, TRUE, 5},
    {u"deep", Handler, SHELL_SUPPORT_LEVEL + 1, TRUE, 6},
    {nullptr, nullptr, 0, FALSE, 0},
};

using CommandLibraryTest = ShellFixture;

// Start succeeds although "deep" is left out: an unsupported command is skipped and does not fail
// the library.
TEST_F(CommandLibraryTest, RegistersEveryCommandTheShellSupportsWithTheLibrarysHandle) {
  const SHELL_COMMAND_LIBRARY Library = {&kPackageList, kStrings.Bytes, ManFile, u"Extra", kCommands, nullptr};
  EFI_HII_HANDLE Handle = nullptr;
  ASSERT_EQ(ShellCommandLibraryStart(nullptr, &Library, &Handle), EFI_SUCCESS);
  ASSERT_NE(Handle, nullptr);
  SHELL_COMMAND_ENTRY *Two = ShellCommandFind(u"two");
  ASSERT_NE(Two, nullptr);
  EXPECT_EQ(Two->HiiHandle, Handle);
  EXPECT_EQ(Two->HelpStringId, 7u);
  EXPECT_FALSE(Two->CanAffectLastError);
  ASSERT_NE(ShellCommandFind(u"one"), nullptr);
  EXPECT_TRUE(ShellCommandFind(u"one")->CanAffectLastError);
  EXPECT_EQ(ShellCommandFind(u"deep"), nullptr);
  // Two commands were registered under the same profile, yet it is listed once.
  EXPECT_EQ(std::u16string(mProfileList), u";Extra;");
  ShellCommandLibraryStop(&Handle);
  EXPECT_EQ(Handle, nullptr);
  // The first stop cleared the handle, so a second stop finds null and must do nothing.
  ShellCommandLibraryStop(&Handle);
}

// The command table is the same one that registers above, so the empty list comes from the string
// failure alone. The caller's handle stays null as well.
TEST_F(CommandLibraryTest, NothingRegistersWhenTheStringsCannotBePublished) {
  const SHELL_COMMAND_LIBRARY Library = {
      &kPackageList, reinterpret_cast<const UINT8 *>(&kNoPackages), ManFile, u"", kCommands, nullptr};
  EFI_HII_HANDLE Handle = nullptr;
  EXPECT_EQ(ShellCommandLibraryStart(nullptr, &Library, &Handle), EFI_DEVICE_ERROR);
  EXPECT_EQ(Handle, nullptr);
  EXPECT_TRUE(IsListEmpty(&mRegisteredCommandList));
}

}  // namespace
