// The file explorer's form and strings.
#include "FileExplorerData.h"

#include <Library/HiiPackageBuilder.h>

namespace {

// gFileExplorerFormSetGuid and gIfrExtensionGuid as constant data for the builder.
constexpr EFI_GUID kFormSet = {0xfe561596, 0xe6bf, 0x41a6, {0x83, 0x76, 0xc7, 0x2b, 0x71, 0x98, 0x74, 0xd0}};
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

// The ids are shared by all languages, so a string added here needs an entry in the French table
// too. The STR_CANNOT_CREATE text is a fragment: the pop-up puts the quoted name before it and the
// status after it.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_FE_LANGUAGE, u"English"},
    {STR_FE_BLANK, u" "},
    {STR_FILE_EXPLORER, u"File Explorer"},
    {STR_NEW_FILE, u"***NEW FILE***"},
    {STR_NEW_FILE_HELP, u"This item is to create a new file in current directory."},
    {STR_NO_VOLUME_LABEL, u"NO VOLUME LABEL"},
    {STR_FILE_NAME, u"File Name"},
    {STR_FILE_NAME_HELP, u"Please input a name for the new file"},
    {STR_CREATE_FILE, u"Create File and Exit"},
    {STR_DISCARD_CREATE, u"Discard Create and Exit"},
    {STR_CREATE_FOLDER, u"Create Folder and Exit"},
    {STR_NEW_FOLDER, u"***NEW FOLDER***"},
    {STR_NEW_FOLDER_HELP, u"This item is to create a new folder in current directory."},
    {STR_FOLDER_NAME, u"Folder Name"},
    {STR_FOLDER_NAME_HELP, u"Please input a name for the new folder"},
    {STR_CANNOT_CREATE, u"cannot be created"},
};
// Holds the same ids in the same order as the English table; accented letters are written as
// escapes, which keeps the source plain ASCII.
constexpr HiiBuild::StringEntry kFrench[] = {
    {STR_FE_LANGUAGE, u"Fran\u00e7ais"},
    {STR_FE_BLANK, u" "},
    {STR_FILE_EXPLORER, u"Explorateur de fichiers"},
    {STR_NEW_FILE, u"***NOUVEAU FICHIER***"},
    {STR_NEW_FILE_HELP, u"Cr\u00e9e un fichier dans le dossier affich\u00e9."},
    {STR_NO_VOLUME_LABEL, u"SANS NOM DE VOLUME"},
    {STR_FILE_NAME, u"Nom du fichier"},
    {STR_FILE_NAME_HELP, u"Saisir le nom du nouveau fichier"},
    {STR_CREATE_FILE, u"Cr\u00e9er le fichier et quitter"},
    {STR_DISCARD_CREATE, u"Abandonner et quitter"},
    {STR_CREATE_FOLDER, u"Cr\u00e9er le dossier et quitter"},
    {STR_NEW_FOLDER, u"***NOUVEAU DOSSIER***"},
    {STR_NEW_FOLDER_HELP, u"Cr\u00e9e un dossier dans le dossier affich\u00e9."},
    {STR_FOLDER_NAME, u"Nom du dossier"},
    {STR_FOLDER_NAME_HELP, u"Saisir le nom du nouveau dossier"},
    {STR_CANNOT_CREATE, u"ne peut pas \u00eatre cr\u00e9\u00e9"},
};
// Each table pairs a language tag with the id of the string that holds the language's own name.
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_FE_LANGUAGE, kEnglish};
constexpr HiiBuild::StringTable kFrenchTable{"fr-FR", STR_FE_LANGUAGE, kFrench};
// Built while compiling, so the packages are constant data and need no setup at run time.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable, kFrenchTable>();

// The form that names a new file or folder; the name has no storage, the callback keeps it.
constexpr void NewEntryForm(HiiBuild::FormWriter &W, EFI_FORM_ID Form, EFI_STRING_ID Title, EFI_QUESTION_ID Name,
                            EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_STRING_ID Create) {
  W.Form(Form, Title);
  // The callback flag makes the browser report the typed name, which KeepName then stores; the
  // length limits are the same constants that size its buffer.
  W.String({Prompt, Help, Name, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK}, NEW_NAME_MIN, NEW_NAME_MAX);
  // The create and discard ids follow from Name: a name id of 0x10 would give 0x11 and 0x12. They
  // must agree with the constants AnswerNewEntry switches on, or the buttons would do nothing.
  W.Action({Create, Create, EFI_QUESTION_ID(Name + 1), 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.Action({STR_DISCARD_CREATE, STR_DISCARD_CREATE, EFI_QUESTION_ID(Name + 2), 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.End();
}

// Writes the form set in nesting order: each form is closed by its own End, and the last End
// closes the set.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSet, STR_FILE_EXPLORER, STR_FILE_EXPLORER);
  // Has to stay the first form, because PickFile opens the set without naming one.
  W.Form(FILE_EXPLORER_FORM_ID, STR_FILE_EXPLORER);
  // The two labels enclose nothing here; BuildListing fills the space between them at run time and
  // finds it by these label numbers.
  W.Label(kLabel, FILE_EXPLORER_LABEL_START);
  W.Label(kLabel, FILE_EXPLORER_LABEL_END);
  W.End();
  // Both creation forms have the same layout and differ only in their texts and question ids,
  // which is how the callback tells a file from a folder.
  NewEntryForm(W, NEW_FILE_FORM_ID, STR_NEW_FILE, NEW_FILE_NAME, STR_FILE_NAME, STR_FILE_NAME_HELP, STR_CREATE_FILE);
  NewEntryForm(W, NEW_FOLDER_FORM_ID, STR_NEW_FOLDER, NEW_FOLDER_NAME, STR_FOLDER_NAME, STR_FOLDER_NAME_HELP,
               STR_CREATE_FOLDER);
  W.End();
}
// The form package is likewise worked out at compile time, from the calls EmitForms makes.
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// Returns static data that the caller must not free; the constructor passes it on when it
// publishes the package list.
const UINT8 *FileExplorerStrings() {
  return kStrings.Bytes;
}
const UINT8 *FileExplorerForms() {
  return kForms.Bytes;
}
