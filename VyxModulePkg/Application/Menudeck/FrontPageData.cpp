/*
 * Lays out the front page's form package and the application's string packages as constants, so
 * that at run time only two pointers are handed out. The string tables go through StringPackages
 * into kStrings, one package per language tag. EmitForms drives a FormWriter through FormSet,
 * Form, Banner and Label calls, and FormPackage turns what it emits into kForms. The string ids
 * from the header tie the two together: a banner names a string by id, and the tables give that id
 * its text.
 */
#include "FrontPageData.h"

#include <Library/HiiPackageBuilder.h>

namespace {

// gFrontPageFormSetGuid and gIfrExtensionGuid as constant data for the builder.
constexpr EFI_GUID kFrontPage = {0x9e0c30bc, 0x3f06, 0x4ba6, {0x82, 0x88, 0x09, 0x17, 0x9b, 0x85, 0x5d, 0xbe}};
constexpr EFI_GUID kExtension = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};
constexpr UINT8 BannerOpCode = 1, AlignLeft = 0, AlignRight = 2;

// Ids 2 to 7, the same in both full tables. The shared entries are split over two macros because
// the translated ids 8 to 10 lie between them, which keeps each table in ascending id order.
#define FRONT_PAGE_COMMON_STRINGS                                                                \
  {STR_FRONT_PAGE_TITLE, u"Front Page"}, {STR_BANNER_PRODUCT, u""}, {STR_BANNER_PROCESSOR, u""}, \
      {STR_BANNER_SPEED, u""}, {STR_BANNER_MEMORY, u""}, {                                       \
    STR_BANNER_FIRMWARE, u""                                                                     \
  }
// Ids 11 and 13 to 19. The header leaves 12 out, so the entry after STR_MISSING_STRING is
// STR_RESET with id 13.
#define FRONT_PAGE_LATER_STRINGS                                                                  \
  {STR_MISSING_STRING, u"Missing String"}, {STR_RESET, u"Reset"}, {STR_BANNER_LINE4_LEFT, u""},   \
      {STR_BANNER_LINE4_RIGHT, u""}, {STR_BANNER_LINE5_LEFT, u""}, {STR_BANNER_LINE5_RIGHT, u""}, \
      {STR_TEST_KEY_WARNING, u"WARNING: Test key detected."}, {                                   \
    STR_BLANK, u" "                                                                               \
  }

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_LANGUAGE_NAME, u"English"},
    FRONT_PAGE_COMMON_STRINGS,
    {STR_CONTINUE, u"Continue"},
    {STR_SELECT_LANGUAGE, u"Select Language"},
    {STR_LANGUAGE_HELP, u"This is the option one adjusts to change the language for the current system"},
    FRONT_PAGE_LATER_STRINGS,
};
constexpr HiiBuild::StringEntry kFrench[] = {
    {STR_LANGUAGE_NAME, u"Fran\u00e7ais"},
    FRONT_PAGE_COMMON_STRINGS,
    {STR_CONTINUE, u"Continuer"},
    {STR_SELECT_LANGUAGE, u"Choisir la langue"},
    {STR_LANGUAGE_HELP, u"C'est l'option qu'on ajuste pour changer la langue du syst\u00e8me"},
    FRONT_PAGE_LATER_STRINGS,
};
// The short tags carry nothing but id 1, the name LanguageName asks for. The selector therefore
// shows "en" as Standard English and "en-US" as English.
constexpr HiiBuild::StringEntry kStandardEnglish[] = {{STR_LANGUAGE_NAME, u"Standard English"}};
constexpr HiiBuild::StringEntry kStandardFrench[] = {{STR_LANGUAGE_NAME, u"Standard Fran\u00e7ais"}};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_LANGUAGE_NAME, kEnglish};
constexpr HiiBuild::StringTable kFrenchTable{"fr-FR", STR_LANGUAGE_NAME, kFrench};
constexpr HiiBuild::StringTable kStandardEnglishTable{"en", STR_LANGUAGE_NAME, kStandardEnglish};
constexpr HiiBuild::StringTable kStandardFrenchTable{"fr", STR_LANGUAGE_NAME, kStandardFrench};
constexpr auto kStrings =
    HiiBuild::StringPackages<kEnglishTable, kFrenchTable, kStandardEnglishTable, kStandardFrenchTable>();

// A banner line of the display engine: an extension op-code with its title, line and alignment.
constexpr void Banner(HiiBuild::FormWriter &W, UINT16 Line, UINT8 Alignment, EFI_STRING_ID Title) {
  // 16 bytes of GUID, 1 of op-code, 2 of title, 2 of line and 1 of alignment make the 22.
  UINT8 Payload[22] = {};
  // The same GUID as kExtension in memory order: its first three fields are stored low byte first,
  // so 0x0f0b1735 becomes 35 17 0b 0f. The two must be changed together.
  const UINT8 Guid[16] = {0x35, 0x17, 0x0b, 0x0f, 0xa0, 0x87, 0x93, 0x41,
                          0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce};
  for (UINTN Index = 0; Index < 16; ++Index) {
    Payload[Index] = Guid[Index];
  }
  Payload[16] = BannerOpCode;
  // Both 16-bit values go in low byte first: STR_BANNER_LINE4_LEFT, id 14, is stored as 0E 00.
  Payload[17] = UINT8(Title);
  Payload[18] = UINT8(Title >> 8);
  Payload[19] = UINT8(Line);
  Payload[20] = UINT8(Line >> 8);
  Payload[21] = Alignment;
  W.Op(EFI_IFR_GUID_OP, Payload, sizeof(Payload));
}

constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFrontPage, STR_FRONT_PAGE_TITLE, STR_FRONT_PAGE_TITLE, kFrontPage);
  W.Form(FRONT_PAGE_FORM_ID, STR_FRONT_PAGE_TITLE);
  Banner(W, 1, AlignLeft, STR_BANNER_PRODUCT);
  Banner(W, 2, AlignLeft, STR_BANNER_PROCESSOR);
  Banner(W, 2, AlignRight, STR_BANNER_SPEED);
  Banner(W, 3, AlignLeft, STR_BANNER_FIRMWARE);
  Banner(W, 3, AlignRight, STR_BANNER_MEMORY);
  Banner(W, 4, AlignLeft, STR_BANNER_LINE4_LEFT);
  Banner(W, 4, AlignRight, STR_BANNER_LINE4_RIGHT);
  Banner(W, 5, AlignLeft, STR_BANNER_LINE5_LEFT);
  Banner(W, 5, AlignRight, STR_BANNER_LINE5_RIGHT);
  // The labels stand next to each other, so the constant form has an empty region between them and
  // holds no question of its own.
  W.Label(kExtension, FRONT_PAGE_LABEL_START);
  W.Label(kExtension, FRONT_PAGE_LABEL_END);
  // The first End closes the form, the second the form set; both scopes must be closed in this
  // order.
  W.End();
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

const UINT8 *ApplicationStrings() {
  return kStrings.Bytes;
}
const UINT8 *FrontPageForms() {
  return kForms.Bytes;
}
