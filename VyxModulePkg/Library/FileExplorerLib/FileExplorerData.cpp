// The file explorer's form and strings.
#include "FileExplorerData.h"

#include <Library/HiiPackageBuilder.h>

namespace {

// gFileExplorerFormSetGuid and gIfrExtensionGuid as constant data for the builder.
constexpr EFI_GUID kFormSet = {0xfe561596, 0xe6bf, 0x41a6, {0x83, 0x76, 0xc7, 0x2b, 0x71, 0x98, 0x74, 0xd0}};
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_FE_LANGUAGE, u"English"},
    {STR_FE_BLANK, u""},
    {STR_FILE_EXPLORER, u"File Explorer"},
    {STR_NO_VOLUME_LABEL, u"NO VOLUME LABEL"},
};
constexpr HiiBuild::StringEntry kFrench[] = {
    {STR_FE_LANGUAGE, u"Fran\u00e7ais"},
    {STR_FE_BLANK, u""},
    {STR_FILE_EXPLORER, u"Explorateur de fichiers"},
    {STR_NO_VOLUME_LABEL, u"SANS NOM DE VOLUME"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_FE_LANGUAGE, kEnglish};
constexpr HiiBuild::StringTable kFrenchTable{"fr-FR", STR_FE_LANGUAGE, kFrench};
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable, kFrenchTable>();

constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSet, STR_FILE_EXPLORER, STR_FILE_EXPLORER);
  W.Form(FILE_EXPLORER_FORM_ID, STR_FILE_EXPLORER);
  W.Label(kLabel, FILE_EXPLORER_LABEL_START);
  W.Label(kLabel, FILE_EXPLORER_LABEL_END);
  W.End();
  W.End();
}
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

const UINT8 *FileExplorerStrings() {
  return kStrings.Bytes;
}
const UINT8 *FileExplorerForms() {
  return kForms.Bytes;
}
