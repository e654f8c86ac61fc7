// EFI_HII_STRING_PROTOCOL: language choice, new and changed strings, languages.
#include <cstring>

#include "HiiFixture.h"

namespace HiiTest {
namespace {

using StringTest = HiiFixture;

// The plain "en" table is deliberately last: a search that stopped at the first prefix match would
// take en-US for "en" and never reach it.
inline constexpr auto kThreeLanguages = HiiBuild::StringPackages<kEnglish, kFrench, kPlainEnglish>();
inline constexpr auto kThreeList = HiiBuild::PackageList<kListGuid, kThreeLanguages>();

TEST_F(StringTest, ChoosesTheLanguage) {
  const EFI_HII_HANDLE Handle = Publish(kThreeList);
  struct Case {
    const char *Language;
    const char *PlatformLanguage;  // NULL: no PlatformLang variable
    EFI_STRING_ID Id;
    // Get yields "<error>" when the call fails, so refused rows are compared in the same way as
    // the others.
    std::u16string Text;
    EFI_STATUS Status;
  };
  // The platform language helps only when the requested language is absent. fr-FR exists but lacks
  // STR_ONLY_ENGLISH, so that row fails although en-US has the string. Id 99 is in no language,
  // which gives EFI_NOT_FOUND instead of EFI_INVALID_LANGUAGE.
  const std::vector<Case> Cases = {
      {"en-US", nullptr, STR_TITLE, u"Title", EFI_SUCCESS},
      {"EN-us", nullptr, STR_TITLE, u"Title", EFI_SUCCESS},  // case does not matter
      {"en", nullptr, STR_TITLE, u"Plain", EFI_SUCCESS},     // the exact match beats a prefix
      {"fr", nullptr, STR_TITLE, u"Titre", EFI_SUCCESS},     // a prefix of a supported language
      {"fr-FR", nullptr, STR_HELP, u"Aide", EFI_SUCCESS},
      {"de-DE", nullptr, STR_TITLE, u"<error>", EFI_INVALID_LANGUAGE},
      {"de-DE", "fr-FR", STR_TITLE, u"Titre", EFI_SUCCESS},  // the platform language
      {"fr-FR", "en-US", STR_ONLY_ENGLISH, u"<error>", EFI_INVALID_LANGUAGE},
      {"en-US", nullptr, 99, u"<error>", EFI_NOT_FOUND},
  };
  CHAR16 Name[] = u"PlatformLang";
  for (const Case &C : Cases) {
    const UINT32 Attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
    const std::string Platform = C.PlatformLanguage != nullptr ? C.PlatformLanguage : "";
    // A size of 0 deletes the variable, so a row without a platform language does not inherit the
    // previous row's. The status is ignored because deleting a variable that does not exist
    // reports an error. Otherwise the size counts the NUL, 6 for "fr-FR".
    Machine.RuntimeServices()->SetVariable(Name, &gEfiGlobalVariableGuid, Attributes,
                                           Platform.empty() ? 0 : Platform.size() + 1,
                                           const_cast<char *>(Platform.c_str()));
    EFI_STATUS Status;
    EXPECT_EQ(Get(Handle, C.Id, C.Language, &Status), C.Text) << C.Language;
    EXPECT_EQ(Status, C.Status) << C.Language;
  }
}

TEST_F(StringTest, ReportsTheSizeItNeeds) {
  const EFI_HII_HANDLE Handle = Publish(kList);
  CHAR16 Buffer[6];
  // The buffer has exactly the 12 bytes "Title" needs with its NUL; claiming 11 is the smallest
  // shortfall. The failed call then writes 12 into Size, which the second call uses unchanged.
  UINTN Size = sizeof(Buffer) - 1;
  EXPECT_EQ(Strings->GetString(Strings, "en-US", Handle, STR_TITLE, Buffer, &Size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, sizeof(u"Title"));
  EXPECT_EQ(Strings->GetString(Strings, "en-US", Handle, STR_TITLE, Buffer, &Size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(Buffer), u"Title");
}

TEST_F(StringTest, NewAndChangedStringsAreExportedAsValidBlocks) {
  const EFI_HII_HANDLE Handle = Publish(kList);
  EFI_STRING_ID Id = 0;
  CHAR16 English[] = u"Added";
  CHAR16 French[] = u"Ajout\u00e9";
  CHAR16 Help[] = u"Changed";
  ASSERT_EQ(Strings->NewString(Strings, Handle, &Id, "en-US", nullptr, English, nullptr), EFI_SUCCESS);
  // The new id follows the highest one in use, 4, so it is 5.
  EXPECT_EQ(Id, STR_ONLY_ENGLISH + 1);
  // The id is reserved in every language: the other one can set it.
  ASSERT_EQ(Strings->SetString(Strings, Handle, Id, "fr-FR", French, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Strings->SetString(Strings, Handle, STR_HELP, "en-US", Help, nullptr), EFI_SUCCESS);
  const std::string Text = Dump(Handle);
  EXPECT_NE(Text.find("  strings en-US name=1 (124 bytes)\n"
                      "    1 \"English\"\n"
                      "    2 \"Title\"\n"
                      "    3 \"Changed\"\n"
                      "    4 \"Only\"\n"
                      "    5 \"Added\"\n"
                      "  strings fr-FR name=1 (113 bytes)\n"
                      "    1 \"Fran\\u00e7ais\"\n"
                      "    2 \"Titre\"\n"
                      "    3 \"Aide\"\n"
                      "    skip 1\n"
                      "    5 \"Ajout\\u00e9\"\n"
                      "  end\n"),
            std::string::npos)
      << Text;
  // Id 6 was never handed out, and SetString changes existing ids without creating new ones.
  EXPECT_EQ(Strings->SetString(Strings, Handle, Id + 1, "fr-FR", French, nullptr), EFI_NOT_FOUND);
}

TEST_F(StringTest, NewLanguageGetsItsOwnPackage) {
  const EFI_HII_HANDLE Handle = Publish(kList);
  EFI_STRING_ID Id = 0;
  CHAR16 Text[] = u"Hallo";
  // The text takes id 5, the next free one across the whole list, and the language's display name
  // is stored as a further string, id 6.
  ASSERT_EQ(Strings->NewString(Strings, Handle, &Id, "de-DE", u"Deutsch", Text, nullptr), EFI_SUCCESS);
  UINTN Size = 0;
  // A null buffer with size 0 asks for the length only. The answer is in bytes and includes the
  // NUL, so Languages below ends with one.
  ASSERT_EQ(Strings->GetLanguages(Strings, Handle, nullptr, &Size), EFI_BUFFER_TOO_SMALL);
  std::string Languages(Size, '?');
  ASSERT_EQ(Strings->GetLanguages(Strings, Handle, Languages.data(), &Size), EFI_SUCCESS);
  EXPECT_EQ(Languages, std::string("en-US;fr-FR;de-DE") + '\0');
  // Ids 1 to 4 exist only in the other languages, so the new package opens with a skip of 4. Its
  // 85 bytes are 52 for header and language, 2 for the skip, 13 and 17 for the strings, and 1 for
  // the end.
  EXPECT_NE(Dump(Handle).find("  strings de-DE name=6 (85 bytes)\n    skip 4\n    5 \"Hallo\"\n    6 \"Deutsch\"\n"),
            std::string::npos)
      << Dump(Handle);
}

// The first tag is the primary language; those after it are the secondary ones.
inline constexpr HiiBuild::StringTable kEnglishWithSecondary{"en-US;en-GB;en-AU", STR_LANGUAGE, kEnglishStrings};
inline constexpr auto kSecondaryStrings = HiiBuild::StringPackages<kEnglishWithSecondary>();
inline constexpr auto kSecondaryList = HiiBuild::PackageList<kListGuid, kSecondaryStrings>();

TEST_F(StringTest, SecondaryLanguagesFollowThePrimary) {
  const EFI_HII_HANDLE Handle = Publish(kSecondaryList);
  CHAR8 Buffer[32];
  UINTN Size = sizeof(Buffer);
  ASSERT_EQ(Strings->GetSecondaryLanguages(Strings, Handle, "en-US", Buffer, &Size), EFI_SUCCESS);
  EXPECT_STREQ(Buffer, "en-GB;en-AU");
  // Size is both input and output, so it is set back to the full capacity before the buffer is
  // reused.
  Size = sizeof(Buffer);
  ASSERT_EQ(Strings->GetLanguages(Strings, Handle, Buffer, &Size), EFI_SUCCESS);
  EXPECT_STREQ(Buffer, "en-US");
  // A secondary language is no key for this lookup; only the primary one finds the list.
  EXPECT_EQ(Strings->GetSecondaryLanguages(Strings, Handle, "en-GB", Buffer, &Size), EFI_INVALID_LANGUAGE);
}

// A package with a font definition and a string drawn in it, then an SCSU string and a duplicate.
std::vector<UINT8> FontList() {
  std::vector<UINT8> Package(46, 0);
  Package.insert(Package.end(), {'e', 'n', 0});
  // Must run before any block is appended: at this point the size, 46 + 3 = 49, is both the header
  // size and the offset of the first block.
  Package[4] = Package[8] = UINT8(Package.size());
  // A font definition of 11 fixed bytes plus 8 for "Mon", 19 in all: id 3, height 16, style 1 for
  // bold.
  Package.insert(Package.end(),
                 {EFI_HII_SIBT_EXT2, EFI_HII_SIBT_FONT, 19, 0, 3, 16, 0, 1, 0, 0, 0, 'M', 0, 'o', 0, 'n', 0, 0, 0});
  Package.insert(Package.end(), {EFI_HII_SIBT_STRING_UCS2_FONT, 3, 'A', 0, 0, 0});
  // The SCSU string becomes id 2: 0x12 selects the Cyrillic window, so 0x9C and 0xBE are U+041C
  // and U+043E. The duplicate of string 1 then takes id 3.
  Package.insert(Package.end(),
                 {EFI_HII_SIBT_STRING_SCSU, 0x12, 0x9C, 0xBE, 0x00, EFI_HII_SIBT_DUPLICATE, 1, 0, EFI_HII_SIBT_END});
  // The package header packs a 24-bit length and an 8-bit type into one word, so it can be written
  // only once all blocks are in place.
  const UINT32 Header = UINT32(Package.size()) | (UINT32(EFI_HII_PACKAGE_STRINGS) << 24);
  std::memcpy(Package.data(), &Header, 4);
  std::vector<UINT8> List(20, 0);
  List.insert(List.end(), Package.begin(), Package.end());
  List.insert(List.end(), {4, 0, 0, EFI_HII_PACKAGE_END});
  // The list length sits behind the 16-byte GUID and covers header, package and end marker: 20 +
  // 83 + 4 = 107, which still fits in one byte.
  List[16] = UINT8(List.size());
  return List;
}

TEST_F(StringTest, FontsScsuAndDuplicatesAreReadAndKept) {
  const std::vector<UINT8> List = FontList();
  EFI_HII_HANDLE Handle = nullptr;
  ASSERT_EQ(Database->NewPackageList(Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List.data()),
                                     nullptr, &Handle),
            EFI_SUCCESS);
  CHAR16 Text[4];
  UINTN Size = sizeof(Text);
  EFI_FONT_INFO *Font = nullptr;
  ASSERT_EQ(Strings->GetString(Strings, "en", Handle, 1, Text, &Size, &Font), EFI_SUCCESS);
  ASSERT_NE(Font, nullptr);
  EXPECT_EQ(Font->FontStyle, EFI_HII_FONT_STYLE_BOLD);
  EXPECT_EQ(Font->FontSize, 16);
  EXPECT_EQ(std::u16string(Font->FontName), u"Mon");
  // The font information comes from pool and belongs to the caller.
  Bs()->FreePool(Font);
  EXPECT_EQ(Get(Handle, 2, "en"), u"\u041c\u043e");
  // String 3 holds no text of its own; it is read through string 1. The export below writes it out
  // in full and names font 3 again, because string 2 in between has none.
  EXPECT_EQ(Get(Handle, 3, "en"), u"A");
  // Exported, the font block stays and every string is a UCS-2 block.
  EXPECT_NE(Dump(Handle).find("    font-block id=3 size=16 style=0x00000001 name=\"Mon\"\n"
                              "    font 3\n"
                              "    1 \"A\"\n"
                              "    2 \"\\u041c\\u043e\"\n"
                              "    font 3\n"
                              "    3 \"A\"\n"),
            std::string::npos)
      << Dump(Handle);
}

TEST_F(StringTest, RefusesBadArguments) {
  const EFI_HII_HANDLE Handle = Publish(kList);
  CHAR16 Text[] = u"x";
  CHAR16 Buffer[8];
  UINTN Size = sizeof(Buffer);
  EFI_STRING_ID Id;
  const EFI_FONT_INFO Font = {};
  // Its address is a non-null pointer that was never handed out as a handle, so the lookup itself
  // has to refuse it.
  int NotAHandle = 0;
  UINTN NoRoom = 0;
  struct Case {
    const char *What;
    EFI_STATUS Status;
    EFI_STATUS Expected;
  };
  // The calls are made while this table is being built, top to bottom; the loop afterwards only
  // compares the stored statuses.
  const std::vector<Case> Cases = {
      {"get with id 0", Strings->GetString(Strings, "en-US", Handle, 0, Buffer, &Size, nullptr), EFI_INVALID_PARAMETER},
      {"get without a language", Strings->GetString(Strings, nullptr, Handle, 1, Buffer, &Size, nullptr),
       EFI_INVALID_PARAMETER},
      {"get without a size", Strings->GetString(Strings, "en-US", Handle, 1, Buffer, nullptr, nullptr),
       EFI_INVALID_PARAMETER},
      {"get from an unknown handle", Strings->GetString(Strings, "en-US", &NotAHandle, 1, Buffer, &Size, nullptr),
       EFI_NOT_FOUND},
      {"new without an id", Strings->NewString(Strings, Handle, nullptr, "en-US", nullptr, Text, nullptr),
       EFI_INVALID_PARAMETER},
      {"new with a font", Strings->NewString(Strings, Handle, &Id, "en-US", nullptr, Text, &Font), EFI_UNSUPPORTED},
      {"set in an absent language", Strings->SetString(Strings, Handle, 1, "de-DE", Text, nullptr), EFI_NOT_FOUND},
      {"set without a text", Strings->SetString(Strings, Handle, 1, "en-US", nullptr, nullptr), EFI_INVALID_PARAMETER},
      {"languages of an unknown handle", Strings->GetLanguages(Strings, &NotAHandle, nullptr, &NoRoom), EFI_NOT_FOUND},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(C.Status, C.Expected) << C.What;
  }
}

}  // namespace
}  // namespace HiiTest
