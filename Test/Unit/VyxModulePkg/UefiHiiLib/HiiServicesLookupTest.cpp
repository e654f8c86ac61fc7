// The HII helpers against the platform's HII services on a host machine: string packages in several
// languages published, listed, looked up in the best language and removed.
#include <gtest/gtest.h>

#include <string>

#include <HiiServices.h>
#include <Library/HiiLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Core/Machine.h"
#include "PoolString.h"

namespace {

// Ids start at 1 because 0 has a meaning of its own: it asks HiiStoreString for a new id and is
// also its answer on failure.
enum : EFI_STRING_ID { STR_LANGUAGE = 1, STR_GREETING, STR_ONLY_ENGLISH };

// Only this table has the third string, which lets a test ask for an id that exists in the list
// but not in the chosen language.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE, u"English"}, {STR_GREETING, u"Hello"}, {STR_ONLY_ENGLISH, u"Only here"}};
constexpr HiiBuild::StringEntry kFrench[] = {{STR_LANGUAGE, u"Francais"}, {STR_GREETING, u"Bonjour"}};
constexpr HiiBuild::StringEntry kGerman[] = {{STR_LANGUAGE, u"Deutsch"}, {STR_GREETING, u"Hallo"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE, kEnglish};
constexpr HiiBuild::StringTable kFrenchTable{"fr-FR", STR_LANGUAGE, kFrench};
constexpr HiiBuild::StringTable kGermanTable{"de", STR_LANGUAGE, kGerman};
// The order of the tables becomes the order of the published languages, so en-US is the one
// lookups fall back to.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable, kFrenchTable, kGermanTable>();

constexpr EFI_GUID kListGuid = {0x5c2e1b8a, 0x44f0, 0x4d1e, {0x9a, 0x11, 0x3e, 0x0b, 0x6c, 0x2d, 0x71, 0x90}};

class HiiServicesLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EFI_HANDLE Services = nullptr;
    ASSERT_EQ(HiiServicesInstall(Machine.SystemTable(), &Services), EFI_SUCCESS);
    ASSERT_EQ(UefiBootServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(UefiRuntimeServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(UefiHiiServicesLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    // Publishing goes through the HII globals, so it has to follow the constructors above.
    Handle = HiiPublishPackageList(&kListGuid, nullptr, kStrings.Bytes, static_cast<const UINT8 *>(nullptr));
    ASSERT_NE(Handle, nullptr);
  }

  void SetPlatformLanguage(const char *Language) {
    // The stored size includes the terminator, so "fr-FR" is written as 6 bytes.
    ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid,
                               EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                               std::char_traits<char>::length(Language) + 1, const_cast<char *>(Language)),
              EFI_SUCCESS);
  }

  hostfw::Machine Machine;
  EFI_HII_HANDLE Handle = nullptr;
};

TEST_F(HiiServicesLookupTest, LanguagesOfThePublishedList) {
  CHAR8 *Languages = HiiGetLanguageList(Handle);
  ASSERT_NE(Languages, nullptr);
  EXPECT_STREQ(Languages, "en-US;fr-FR;de");
  PoolFree(Languages);
}

TEST_F(HiiServicesLookupTest, StringsInTheBestLanguage) {
  // "de-AT" finds the shorter "de", and "ja-JP" matches nothing and falls back to en-US. The
  // language is chosen before the string is looked up: with fr-FR chosen, the English-only string
  // is missing and is not fetched from en-US. Id 99 is in no table. A null result reads as
  // "(none)".
  struct Case {
    const char *PlatformLanguage;  // nullptr: no variable
    const CHAR8 *Requested;
    EFI_STRING_ID Id;
    std::u16string Expected;
  } const Cases[] = {
      {nullptr, nullptr, STR_GREETING, u"Hello"},      {nullptr, "fr-FR", STR_GREETING, u"Bonjour"},
      {nullptr, "de-AT", STR_GREETING, u"Hallo"},      {"fr-FR", nullptr, STR_GREETING, u"Bonjour"},
      {"fr-FR", "de", STR_GREETING, u"Hallo"},         {"ja-JP", nullptr, STR_GREETING, u"Hello"},
      {"fr-FR", nullptr, STR_ONLY_ENGLISH, u"(none)"}, {nullptr, nullptr, 99, u"(none)"},
  };
  for (const Case &C : Cases) {
    if (C.PlatformLanguage != nullptr) {
      SetPlatformLanguage(C.PlatformLanguage);
    }
    EXPECT_EQ(TakePoolString(HiiLookupString(Handle, C.Id, C.Requested)), C.Expected)
        << (C.PlatformLanguage ? C.PlatformLanguage : "-") << " / " << (C.Requested ? C.Requested : "-") << " / "
        << C.Id;
    if (C.PlatformLanguage != nullptr) {
      // Zero attributes and zero size delete the variable, so that later rows without a platform
      // language really have none.
      gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid, 0, 0, nullptr);
    }
  }
}

TEST_F(HiiServicesLookupTest, UnpublishedListsHaveNoStrings) {
  // The handle is used again on purpose after its list is gone: both helpers must answer null for
  // it.
  HiiUnpublishPackageList(Handle);
  EXPECT_EQ(HiiGetLanguageList(Handle), nullptr);
  EXPECT_EQ(HiiLookupString(Handle, STR_GREETING, nullptr), nullptr);
}

}  // namespace

// Stored texts: a new id is made in the first language and written in the others; an existing id is written
// in place; languages for machines ("x-UEFI...", case as written) keep theirs.
TEST_F(HiiServicesLookupTest, StoredStringsReachEveryLanguage) {
  CHAR16 Text[] = u"Stored";
  // Id 0 asks for a new string. The three lookups that follow name each language exactly, so a
  // language that was skipped could not hide behind a fallback.
  const EFI_STRING_ID Id = HiiStoreString(Handle, 0, Text);
  ASSERT_NE(Id, 0);
  EXPECT_EQ(TakePoolString(HiiLookupString(Handle, Id, "en-US")), u"Stored");
  EXPECT_EQ(TakePoolString(HiiLookupString(Handle, Id, "fr-FR")), u"Stored");
  EXPECT_EQ(TakePoolString(HiiLookupString(Handle, Id, "de")), u"Stored");
  CHAR16 Again[] = u"Again";
  EXPECT_EQ(HiiStoreString(Handle, Id, Again), Id);
  EXPECT_EQ(TakePoolString(HiiLookupString(Handle, Id, "fr-FR")), u"Again");
  // The greeting starts out different in each language, so reading the German one back shows that
  // the write went past the first language.
  EXPECT_EQ(HiiStoreString(Handle, STR_GREETING, Again), STR_GREETING);
  EXPECT_EQ(TakePoolString(HiiLookupString(Handle, STR_GREETING, "de")), u"Again");
  // Without a list there is nowhere to store the text, and the answer is 0, not an id.
  EXPECT_EQ(HiiStoreString(nullptr, 0, Again), 0);
}

constexpr HiiBuild::StringEntry kMachine[] = {{STR_LANGUAGE, u"Machine"}, {STR_GREETING, u"keep"}};
constexpr HiiBuild::StringTable kMachineTable{"x-UEFI-test", STR_LANGUAGE, kMachine};
constexpr auto kMachineOnly = HiiBuild::StringPackages<kMachineTable>();
// The machine language comes first here, so a store that handled only the first language would
// leave the English text unchanged.
constexpr auto kMachineFirst = HiiBuild::StringPackages<kMachineTable, kEnglishTable>();
// The list GUIDs differ only in their first field, which is enough to keep these lists apart from
// the one SetUp publishes.
constexpr EFI_GUID kMachineListGuid = {0x5c2e1b8b, 0x44f0, 0x4d1e, {0x9a, 0x11, 0x3e, 0x0b, 0x6c, 0x2d, 0x71, 0x90}};
constexpr EFI_GUID kMixedListGuid = {0x5c2e1b8c, 0x44f0, 0x4d1e, {0x9a, 0x11, 0x3e, 0x0b, 0x6c, 0x2d, 0x71, 0x90}};

TEST_F(HiiServicesLookupTest, MachineLanguagesAreNotWritten) {
  CHAR16 Text[] = u"People";
  // This local handle hides the fixture's member of the same name for the rest of the test.
  EFI_HII_HANDLE Machine =
      HiiPublishPackageList(&kMachineListGuid, nullptr, kMachineOnly.Bytes, static_cast<const UINT8 *>(nullptr));
  ASSERT_NE(Machine, nullptr);
  // The only language of this list may not be written, so nothing is stored and the result is 0
  // even though the id exists.
  EXPECT_EQ(HiiStoreString(Machine, STR_GREETING, Text), 0);
  EXPECT_EQ(TakePoolString(HiiLookupString(Machine, STR_GREETING, "x-UEFI-test")), u"keep");
  EFI_HII_HANDLE Mixed =
      HiiPublishPackageList(&kMixedListGuid, nullptr, kMachineFirst.Bytes, static_cast<const UINT8 *>(nullptr));
  ASSERT_NE(Mixed, nullptr);
  // One writable language is enough for the call to return the id; the machine text beside it
  // stays as it was.
  EXPECT_EQ(HiiStoreString(Mixed, STR_GREETING, Text), STR_GREETING);
  EXPECT_EQ(TakePoolString(HiiLookupString(Mixed, STR_GREETING, "x-UEFI-test")), u"keep");
  EXPECT_EQ(TakePoolString(HiiLookupString(Mixed, STR_GREETING, "en-US")), u"People");
}
