/*
 * Holds the English and French texts of the engine and of its support library, and serves them by
 * string id. The tables are turned into HII string packages at compile time, and the caller
 * publishes those bytes to get two HII handles. LoadTexts then looks each text up through these
 * handles and caches the pool strings in two arrays, from which EngineText and LibraryText answer.
 * Until LoadTexts has run, and again after FreeTexts, both getters return a fixed "!" instead.
 * FreeTexts ends the life of the pointers handed out earlier, so it must come after their last
 * use.
 */
#include "FormvistaStrings.h"

#include <Library/HiiLib.h>
#include <Library/HiiPackageBuilder.h>
#include <Library/MemoryAllocationLib.h>

namespace {

// Entries worded the same in both languages, kept once so that the two tables cannot drift apart.
// The macro expands to four entries without a trailing comma; the table that uses it supplies the
// comma.
#define ENGINE_COMMON_STRINGS                                                   \
  {STR_UNKNOWN, u"!"}, {STR_BROWSER_ERROR, u"Browser met some error, return!"}, \
      {STR_FORM_NOT_FOUND, u"Form not found, return!"}, {                       \
    STR_NOT_ALLOWED_SUBMIT, u"Not allowed to submit, return!"                   \
  }

// Each entry pairs a string id with its text, and every id needs an entry in the French table too.
// Together with the four shared entries this makes 57. A new text therefore means a new id, a
// higher ENGINE_STRING_COUNT and a line in both tables.
constexpr HiiBuild::StringEntry kEngineEnglish[] = {
    {STR_LANGUAGE, u"English"},
    ENGINE_COMMON_STRINGS,
    {STR_F9_DEFAULTS, u"F9=Reset to Defaults"},
    {STR_F10_SAVE, u"F10=Save"},
    {STR_SAVE_FAILED, u"Failed to Save"},
    {STR_NO_SUBMIT_IF, u"NO_SUBMIT_IF check fail."},
    {STR_MORE_DOWN, u"More (D/d)"},
    {STR_MORE_UP, u"More (U/u)"},
    {STR_TYPE_PASSWORD, u"Please type in your password"},
    {STR_TYPE_NEW_PASSWORD, u"Please type in your new password"},
    {STR_CONFIRM_PASSWORD, u"Please confirm your new password"},
    {STR_PASSWORDS_DIFFER, u"Passwords are not the same"},
    {STR_INCORRECT_PASSWORD, u"Incorrect password"},
    {STR_PRESS_ENTER, u"Press ENTER to continue"},
    {STR_TYPE_DATA, u"Please type in your data"},
    {STR_EMPTY, u""},
    {STR_NOT_ENOUGH, u"Please enter enough characters"},
    {STR_VALUE_MISMATCH, u"Question value mismatch with Option value!"},
    {STR_FORM_SUPPRESSED, u"Form is suppressed. Nothing is displayed."},
    {STR_DEVICE_PATH_FAIL, u"Convert string to device path fail. Can't goto the destination."},
    {STR_DISCARD_OR_GOTO, u"Press D(d) to discard changes for this form, Press G(g) to go to this form"},
    {STR_D_KEY, u"D (d)"},
    {STR_G_KEY, u"G (g)"},
    {STR_DISCARD_OR_CHECK, u"Press D(d) to discard changes for this form, Press C(c) to check the error"},
    {STR_C_KEY, u"C (c)"},
    {STR_DISCARD_TEXT, u"Discard configuration changes"},
    {STR_DEFAULT_TEXT, u"Load default configuration"},
    {STR_DEFAULT_TEXT_LOWER, u"load default configuration"},
    {STR_SAVE_TEXT, u"Save configuration changes"},
    {STR_SAVE_TEXT_LOWER, u"save configuration changes"},
    {STR_RESET_TEXT, u"Reset"},
    {STR_RESET_TEXT_LOWER, u"reset"},
    {STR_EXIT_TEXT, u"Exit"},
    {STR_EXIT_TEXT_LOWER, u"exit"},
    {STR_CONFIRM_KEYS, u"Press 'Y' to confirm, 'N'/'ESC' to ignore."},
    {STR_Y_KEY, u"Y (y)"},
    {STR_N_KEY, u"N (n)"},
    {STR_O_KEY, u"O (o)"},
    {STR_C_KEY2, u"C (c)"},
    {STR_AND, u" and "},
    {STR_QUESTION_MARK, u"?"},
    {STR_RECONNECT_FAIL, u"Reconnect the controller failed!"},
    {STR_RECONNECT_CONFIRM, u"Reconnect is required, confirm the changes then exit and reconnect"},
    {STR_SAVE_OR_DISCARD, u"Press 'Y' to save, 'N' to discard"},
    {STR_RECONNECT_REQUIRED, u"Reconnect is required, exit and reconnect"},
    {STR_DATE_TIME_FAIL, u" Get date/time fail, display ??."},
    {STR_NO_INTERACTIVE, u"Unsupported! Because no interactieve flag or no ConfigAccess protocol!"},
    {STR_OK_BUTTON, u"[ Ok ]"},
    {STR_CANCEL_BUTTON, u"[Cancel]"},
    {STR_YES_BUTTON, u"[ Yes ]"},
    {STR_NO_BUTTON, u"[ No ]"},
    {STR_ERROR_TITLE, u"ERROR"},
    {STR_WARNING_TITLE, u"WARNING"},
    {STR_INFO_TITLE, u"INFO"},
};

// Entries that have no French wording repeat the English text rather than being left out, which
// keeps this table at the same 57 entries.
constexpr HiiBuild::StringEntry kEngineFrench[] = {
    {STR_LANGUAGE, u"Français"},
    ENGINE_COMMON_STRINGS,
    {STR_F9_DEFAULTS, u"F9=Reset à Défauts"},
    {STR_F10_SAVE, u"F10=Économiser"},
    {STR_SAVE_FAILED, u"Échouer à économiser"},
    {STR_NO_SUBMIT_IF, u"NO_SUBMIT_IF check fail."},
    {STR_MORE_DOWN, u"More (D/d)"},
    {STR_MORE_UP, u"More (U/u)"},
    {STR_TYPE_PASSWORD, u"S'il vous plaît tape votre mot de passe"},
    {STR_TYPE_NEW_PASSWORD, u"S'il vous plaît tape votre nouveau mot de passe"},
    {STR_CONFIRM_PASSWORD, u"S'il vous plaît confirmer votre nouveau mot de passe"},
    {STR_PASSWORDS_DIFFER, u"Les mots de passe ne sont pas pareils"},
    {STR_INCORRECT_PASSWORD, u"Mauvais mot de passe"},
    {STR_PRESS_ENTER, u"La presse ENTRE continuer"},
    {STR_TYPE_DATA, u"S'il vous plaît tape vos données"},
    {STR_EMPTY, u""},
    {STR_NOT_ENOUGH, u"Veuillez écrire assez de caractères"},
    {STR_VALUE_MISMATCH, u"Question valeur décalage avec l'option valeur!"},
    {STR_FORM_SUPPRESSED, u"Form is suppressed. Nothing is displayed."},
    {STR_DEVICE_PATH_FAIL, u"Convert string to device path fail. Can't goto the destination."},
    {STR_DISCARD_OR_GOTO, u"Press D(d) to discard changes for this form, Press G(g) to go to this form"},
    {STR_D_KEY, u"D (d)"},
    {STR_G_KEY, u"G (g)"},
    {STR_DISCARD_OR_CHECK, u"Press D(d) to discard changes for this form, Press C(c) to check the error"},
    {STR_C_KEY, u"C (c)"},
    {STR_DISCARD_TEXT, u"Discard configuration changes"},
    {STR_DEFAULT_TEXT, u"Load default configuration"},
    {STR_DEFAULT_TEXT_LOWER, u"load default configuration"},
    {STR_SAVE_TEXT, u"Save configuration changes"},
    {STR_SAVE_TEXT_LOWER, u"save configuration changes"},
    {STR_RESET_TEXT, u"Reset"},
    {STR_RESET_TEXT_LOWER, u"reset"},
    {STR_EXIT_TEXT, u"Exit"},
    {STR_EXIT_TEXT_LOWER, u"exit"},
    {STR_CONFIRM_KEYS, u"Press 'Y' to confirm, 'N'/'ESC' to ignore."},
    {STR_Y_KEY, u"Y (y)"},
    {STR_N_KEY, u"N (n)"},
    {STR_O_KEY, u"O (o)"},
    {STR_C_KEY2, u"C (c)"},
    {STR_AND, u" and "},
    {STR_QUESTION_MARK, u"?"},
    {STR_RECONNECT_FAIL, u"Reconnect the controller failed!"},
    {STR_RECONNECT_CONFIRM, u"Reconnect is required, confirm the changes then exit and reconnect"},
    {STR_SAVE_OR_DISCARD, u"Press 'Y' to save, 'N' to discard"},
    {STR_RECONNECT_REQUIRED, u"Reconnect is required, exit and reconnect"},
    {STR_DATE_TIME_FAIL, u" Get data/time fail, display ??."},
    {STR_NO_INTERACTIVE, u"Unsupported! Because no interactieve flag or no ConfigAccess protocol!"},
    {STR_OK_BUTTON, u"[ Ok ]"},
    {STR_CANCEL_BUTTON, u"[Cancel]"},
    {STR_YES_BUTTON, u"[ Yes ]"},
    {STR_NO_BUTTON, u"[ No ]"},
    {STR_ERROR_TITLE, u"ERROR"},
    {STR_WARNING_TITLE, u"WARNING"},
    {STR_INFO_TITLE, u"INFO"},
};

// Five entries shared by both library tables. AskSaveChanges compares the pressed key with the
// first character of LIB_YES and LIB_NO, while the LIB_SAVE_PROMPT texts name 'Y' and 'N'
// literally, so a change to these letters has to be made in the prompts of both languages as well.
#define LIBRARY_COMMON_STRINGS                                                                                   \
  {LIB_CONFIG_CHANGED, u"Configuration changed"}, {LIB_INPUT_ERROR, u"!!"}, {LIB_EMPTY, u""}, {LIB_YES, u"Y"}, { \
    LIB_NO, u"N"                                                                                                 \
  }

// Fourteen entries of its own and the five shared ones give 19, the value LIBRARY_STRING_COUNT
// must have.
constexpr HiiBuild::StringEntry kLibraryEnglish[] = {
    {LIB_LANGUAGE, u"English"},
    {LIB_SELECT_ENTRY, u"<Enter>=Select Entry"},
    {LIB_COMPLETE_ENTRY, u"<Enter>=Complete Entry"},
    {LIB_EXIT_ENTRY, u"Esc=Exit Entry"},
    {LIB_ESC_EXIT, u"Esc=Exit"},
    {LIB_ADJUST_VALUE, u"+/- =Adjust Value"},
    {LIB_MOVE_UP, u"+ =Move Selection Up"},
    {LIB_MOVE_DOWN, u"- =Move Selection Down"},
    {LIB_MOVE_HIGHLIGHT, u"=Move Highlight"},
    {LIB_DECIMAL_INPUT, u"0123456789 are valid inputs"},
    {LIB_HEX_INPUT, u"0-9 a-f are valid inputs"},
    {LIB_TOGGLE_CHECKBOX, u"<Spacebar>Toggle Checkbox"},
    LIBRARY_COMMON_STRINGS,
    {LIB_NOT_SAVED, u"Changes have not saved. Save Changes and exit?"},
    {LIB_SAVE_PROMPT, u"Press 'Y' to save and exit, 'N' to discard and exit, 'ESC' to cancel."},
};

// Carries the same ids as the English library table, so one id finds its text in either language.
constexpr HiiBuild::StringEntry kLibraryFrench[] = {
    {LIB_LANGUAGE, u"Français"},
    {LIB_SELECT_ENTRY, u"<Enter>=Choisir l'Entrée"},
    {LIB_COMPLETE_ENTRY, u"<Enter>=Compléter l'Entrée"},
    {LIB_EXIT_ENTRY, u"Esc=Sortir l'Entrée"},
    {LIB_ESC_EXIT, u"Esc=Sortir"},
    {LIB_ADJUST_VALUE, u"+/- =Ajuster la valeur"},
    {LIB_MOVE_UP, u"+ =Relever le choix"},
    {LIB_MOVE_DOWN, u"- =Abaisser le choix"},
    {LIB_MOVE_HIGHLIGHT, u"=Essentiel de mouvement"},
    {LIB_DECIMAL_INPUT, u"0123456789 sont des données valides"},
    {LIB_HEX_INPUT, u"0-9 a-f sont des données valides"},
    {LIB_TOGGLE_CHECKBOX, u"<Spacebar>Bascule la Case de pointage"},
    LIBRARY_COMMON_STRINGS,
    {LIB_NOT_SAVED, u"Enregistrer les modifications et quitter?"},
    {LIB_SAVE_PROMPT, u"Pressez 'Y' pour sauvegarder et quitter, 'N' de se défaire et de sortie"},
};

// These checks stop the build when an entry is added to or dropped from one table alone. They
// compare counts only: a duplicated id that hides a forgotten one still passes, so the ids need
// checking by eye.
static_assert(sizeof(kEngineEnglish) / sizeof(kEngineEnglish[0]) == ENGINE_STRING_COUNT);
static_assert(sizeof(kEngineFrench) / sizeof(kEngineFrench[0]) == ENGINE_STRING_COUNT);
static_assert(sizeof(kLibraryEnglish) / sizeof(kLibraryEnglish[0]) == LIBRARY_STRING_COUNT);
static_assert(sizeof(kLibraryFrench) / sizeof(kLibraryFrench[0]) == LIBRARY_STRING_COUNT);

// The second member names the entry that holds the language's own name, such as "Français" for
// fr-FR. The tables are passed on as template arguments, which is why they are constants at
// namespace scope.
constexpr HiiBuild::StringTable kEngineEnglishTable{"en-US", STR_LANGUAGE, kEngineEnglish};
constexpr HiiBuild::StringTable kEngineFrenchTable{"fr-FR", STR_LANGUAGE, kEngineFrench};
constexpr HiiBuild::StringTable kLibraryEnglishTable{"en-US", LIB_LANGUAGE, kLibraryEnglish};
constexpr HiiBuild::StringTable kLibraryFrenchTable{"fr-FR", LIB_LANGUAGE, kLibraryFrench};
// Both languages go into one block of bytes per text set, so a single publish call per set covers
// English and French.
constexpr auto kEnginePackages = HiiBuild::StringPackages<kEngineEnglishTable, kEngineFrenchTable>();
constexpr auto kLibraryPackages = HiiBuild::StringPackages<kLibraryEnglishTable, kLibraryFrenchTable>();

// One slot more than there are texts, so an id is the index itself: 57 engine texts give slots 0
// to 57. The slots start out null without any run-time initialisation, which lets the getters and
// FreeTexts work before LoadTexts has run.
constinit CHAR16 *mEngineTexts[ENGINE_STRING_COUNT + 1] = {};
constinit CHAR16 *mLibraryTexts[LIBRARY_STRING_COUNT + 1] = {};
constexpr CHAR16 kMissing[] = u"!";

}  // namespace

// Points into constant image data: the bytes last as long as the image does and must not be freed.
const UINT8 *EngineStringPackages() {
  return kEnginePackages.Bytes;
}
const UINT8 *LibraryStringPackages() {
  return kLibraryPackages.Bytes;
}

// Never returns null, so callers can index or print the result directly. Ids are unsigned, so the
// upper bound is the only range check needed; an id of 58 or an empty slot gives "!". The string
// stays owned by the cache, and callers must not free it.
const CHAR16 *EngineText(EFI_STRING_ID Id) {
  return Id <= ENGINE_STRING_COUNT && mEngineTexts[Id] != nullptr ? mEngineTexts[Id] : kMissing;
}
const CHAR16 *LibraryText(EFI_STRING_ID Id) {
  return Id <= LIBRARY_STRING_COUNT && mLibraryTexts[Id] != nullptr ? mLibraryTexts[Id] : kMissing;
}

// Both handles are checked before any lookup, so a false return leaves the arrays as they were. A
// single text that cannot be found does not fail the load; its slot stays null and the getter
// substitutes "!". Call FreeTexts before loading again, since the loops overwrite the old pointers
// without freeing them.
bool LoadTexts(EFI_HII_HANDLE Engine, EFI_HII_HANDLE Library) {
  if (Engine == nullptr || Library == nullptr) {
    return false;
  }
  // The texts are fetched once, here, so a language change made later does not show until they are
  // freed and loaded anew. Slots below the starting id are not filled.
  for (EFI_STRING_ID Id = STR_UNKNOWN; Id <= ENGINE_STRING_COUNT; ++Id) {
    mEngineTexts[Id] = HiiLookupString(Engine, Id, nullptr);
  }
  for (EFI_STRING_ID Id = LIB_SELECT_ENTRY; Id <= LIBRARY_STRING_COUNT; ++Id) {
    mLibraryTexts[Id] = HiiLookupString(Library, Id, nullptr);
  }
  return true;
}

VOID FreeTexts() {
  // Iterating by reference lets the loop clear the slot itself, not a copy. With the slots null
  // again, a second call does nothing and the getters fall back to "!" rather than returning freed
  // memory.
  for (CHAR16 *&Text : mEngineTexts) {
    if (Text != nullptr) {
      PoolFree(Text);
      Text = nullptr;
    }
  }
  for (CHAR16 *&Text : mLibraryTexts) {
    if (Text != nullptr) {
      PoolFree(Text);
      Text = nullptr;
    }
  }
}
