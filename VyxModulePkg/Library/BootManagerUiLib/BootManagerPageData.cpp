/*
 * Builds the boot manager page's string packages and form package as constants and hands out
 * pointers to their bytes, which the page's constructor publishes. The English and French tables
 * share one set of ids, and the form names its texts only through them, so the language can change
 * without touching the form. The form itself holds just fixed subtitles, a suppressed question and
 * two labels; the boot options are inserted between the labels at run time.
 */
#include "BootManagerPageData.h"

#include <Library/BootManagerUiLib.h>
#include <Library/HiiPackageBuilder.h>

namespace {

// gBootManagerFormSetGuid, gFrontPageListedClassGuid and gIfrExtensionGuid as constant data for the builder.
constexpr EFI_GUID kFormSet = {0x847bc3fe, 0xb974, 0x446d, {0x94, 0x49, 0x5a, 0xd5, 0x41, 0x2e, 0x99, 0x3b}};
constexpr EFI_GUID kListed = {0xe58809f8, 0xfbc1, 0x48e2, {0x88, 0x3a, 0xa3, 0x0f, 0xdc, 0x4b, 0x44, 0x1e}};
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_BM_LANGUAGE, u"English"},
    {STR_BOOT_MANAGER, u"Boot Manager"},
    {STR_BOOT_MANAGER_HELP, u"This selection will take you to the Boot Manager"},
    {STR_BOOT_MANAGER_MENU, u"Boot Manager Menu"},
    {STR_BOOT_MANAGER_KEYS,
     u"Use the <\u2191> and <\u2193> keys to choose a boot option, the <Enter> key to select a "
     u"boot option, and the <Esc> key to exit the Boot Manager Menu."},
    {STR_ANY_KEY_CONTINUE, u"Press any key to continue..."},
    {STR_BM_EMPTY, u""},
};
// Holds the same ids as the English table; a string added to one belongs in the other too.
constexpr HiiBuild::StringEntry kFrench[] = {
    {STR_BM_LANGUAGE, u"Fran\u00e7ais"},
    {STR_BOOT_MANAGER, u"Gestionnaire d'amor\u00e7age"},
    {STR_BOOT_MANAGER_HELP, u"Cette s\u00e9lection vous m\u00e8ne au gestionnaire d'amor\u00e7age"},
    {STR_BOOT_MANAGER_MENU, u"Menu du gestionnaire d'amor\u00e7age"},
    {STR_BOOT_MANAGER_KEYS,
     u"Choisissez une option avec <\u2191> et <\u2193>, d\u00e9marrez-la avec <Entr\u00e9e> et "
     u"quittez le menu avec <\u00c9chap>."},
    {STR_ANY_KEY_CONTINUE, u"Appuie n'importe quelle pour continuer..."},
    {STR_BM_EMPTY, u""},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_BM_LANGUAGE, kEnglish};
constexpr HiiBuild::StringTable kFrenchTable{"fr-FR", STR_BM_LANGUAGE, kFrench};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable, kFrenchTable>();

constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSet, STR_BOOT_MANAGER, STR_BOOT_MANAGER_HELP, kListed);
  W.Form(BOOT_MANAGER_FORM_ID, STR_BOOT_MANAGER);
  W.Subtitle(STR_BOOT_MANAGER_MENU);
  W.Subtitle(STR_BOOT_MANAGER_KEYS);
  W.Subtitle(STR_BM_EMPTY);
  // Never shown: its callback flag makes the browser call back when the form opens, which builds the list.
  W.SuppressIf();
  // A constant true condition, so the action below stays suppressed for good.
  W.True();
  // Callback compares against this id to tell the opening of the form from a picked option.
  W.Action({STR_BM_EMPTY, STR_BM_EMPTY, BOOT_MANAGER_OPEN_QUESTION, 0, 0, EFI_IFR_FLAG_CALLBACK});
  W.End();
  // The labels stand next to each other because the space between them is what BuildPage fills.
  W.Label(kLabel, BOOT_MANAGER_LABEL_START);
  W.Label(kLabel, BOOT_MANAGER_LABEL_END);
  // Closes the form, and the next one the form set; the suppression was already closed above.
  W.End();
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// The bytes are static data, so the caller must not free them.
const UINT8 *BootManagerPageStrings() {
  return kStrings.Bytes;
}
const UINT8 *BootManagerPageForms() {
  return kForms.Bytes;
}
