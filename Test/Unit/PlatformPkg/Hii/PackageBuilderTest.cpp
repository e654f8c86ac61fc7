// The package builders, read back by the independent dump.
#include <Library/HiiPackageBuilder.h>
#include <gtest/gtest.h>

#include "HiiDump.h"

namespace {

// Builds string and form packages at compile time and compares their text dump with the expected
// lines, so that a wrong length, id or scope shows up as readable text. The string blob is checked
// on its own first, then the whole list with forms, both languages and the end package. The tables
// are written so that a gap in the ids, a non-ASCII letter and quotation marks all occur.
enum : EFI_STRING_ID { STR_LANGUAGE = 1, STR_TITLE, STR_HELP, STR_FAR = 300 };

constexpr HiiBuild::StringEntry kEnglishStrings[] = {
    {STR_LANGUAGE, u"English"}, {STR_TITLE, u"Title"}, {STR_HELP, u"Caf\u00e9 \"help\""}, {STR_FAR, u"far"}};
constexpr HiiBuild::StringTable kEnglish{"en-US", STR_LANGUAGE, kEnglishStrings};
constexpr HiiBuild::StringEntry kFrenchStrings[] = {{STR_LANGUAGE, u"Fran\u00e7ais"}, {STR_TITLE, u"Titre"}};
constexpr HiiBuild::StringTable kFrench{"fr-FR", STR_LANGUAGE, kFrenchStrings};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglish, kFrench>();

constexpr EFI_GUID kFormSetGuid = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x00}};
constexpr EFI_GUID kSetupClass = {0x93039971, 0x8545, 0x4b04, {0xb4, 0x5e, 0x32, 0xeb, 0x83, 0x26, 0x04, 0x0e}};
constexpr EFI_GUID kVarGuid = {0xa1a2a3a4, 0xb1b2, 0xc1c2, {1, 2, 3, 4, 5, 6, 7, 8}};

constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSetGuid, STR_TITLE, STR_HELP, kSetupClass);
  W.VarStore(kVarGuid, 1, 16, "Data");
  W.Form(1, STR_TITLE);
  W.Subtitle(STR_HELP);
  // Prompt, help, question id, store id, offset and flags, followed by the value size, minimum and
  // maximum. Two-byte values make the dumped data one flags byte and three pairs: 0, 2 and a step
  // of 0.
  W.OneOf({STR_TITLE, STR_HELP, 0x100, 1, 4, EFI_IFR_FLAG_CALLBACK}, EFI_IFR_NUMERIC_SIZE_2, 0, 2);
  W.OneOfOption(STR_LANGUAGE, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_16, 0x0102);
  // Three scopes are open at this point: the one-of, the form and the form set, closed from the
  // inside out.
  W.End();
  W.End();
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();
constexpr auto kList = HiiBuild::PackageList<kFormSetGuid, kForms, kStrings>();

TEST(HiiPackageBuilder, StringPackagesReadBackAsWritten) {
  // The blob starts with its own length, then one package per table.
  EXPECT_EQ(kStrings.Bytes[0] | (kStrings.Bytes[1] << 8), int(kStrings.Size));
  // The dump starts past the 4-byte length and is given both packages, yet only the first is
  // expected: it has to stop at that package's own length. Ids 4 to 299 are unused, which is the
  // skip of 296 before 300.
  EXPECT_EQ(HiiDump::Package(kStrings.Bytes + 4, kStrings.Size - 4),
            "strings en-US name=1 (120 bytes)\n"
            "  1 \"English\"\n"
            "  2 \"Title\"\n"
            "  3 \"Caf\\u00e9 \\u0022help\\u0022\"\n"
            "  skip 296\n"
            "  300 \"far\"\n");
}

TEST(HiiPackageBuilder, FormPackageHasLengthsAndScopes) {
  // The 117 bytes are a 4-byte package header, 39 for the form set with its class GUID, 27 for the
  // store, 6 for the form, 7 for the subtitle, 20 for the one-of, 8 for its option and 2 for each
  // of three ENDs. The option's 0x0102 is stored low byte first, hence 02 01.
  EXPECT_EQ(HiiDump::PackageLists(kList.Bytes, kList.Size),
            "package-list 11223344-5566-7788-99aa-bbccddeeff00 (" + std::to_string(kList.Size) +
                " bytes)\n"
                "  forms (117 bytes)\n"
                "    FORM_SET guid=11223344-5566-7788-99aa-bbccddeeff00 title=2 help=3 "
                "class=93039971-8545-4b04-b45e-32eb8326040e {\n"
                "      VARSTORE guid=a1a2a3a4-b1b2-c1c2-0102-030405060708 id=0x0001 size=16 name=Data\n"
                "      FORM id=0x0001 title=2 {\n"
                "        SUBTITLE prompt=3 help=0 flags=0x00\n"
                "        ONE_OF prompt=2 help=3 question=0x0100 varstore=0x0001 offset=0x0004 flags=0x04 "
                "data=01 00 00 02 00 00 00 {\n"
                "          ONE_OF_OPTION option=1 flags=0x10 type=1 data=02 01\n"
                "        END\n"
                "      END\n"
                "    END\n"
                "  strings en-US name=1 (120 bytes)\n"
                "    1 \"English\"\n"
                "    2 \"Title\"\n"
                "    3 \"Caf\\u00e9 \\u0022help\\u0022\"\n"
                "    skip 296\n"
                "    300 \"far\"\n"
                "  strings fr-FR name=1 (85 bytes)\n"
                "    1 \"Fran\\u00e7ais\"\n"
                "    2 \"Titre\"\n"
                "  end\n");
}

}  // namespace
