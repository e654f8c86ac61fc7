/*
 * Builds the boot maintenance menu's HII string and form packages at compile time and hands out
 * pointers to the finished bytes. Two language tables become the string data, and EmitForms drives
 * a form writer through one form set: the main form, four forms of references, ten forms with an
 * empty label region and two description pages. Questions that hold a value are tied to
 * BMM_FAKE_NV_DATA by byte offset, so that structure, the question numbers and the label numbers
 * are shared with the code that fills the regions and answers the callbacks.
 */
#include "BmmData.h"

#include <Library/HiiPackageBuilder.h>

namespace {

// gBootMaintenanceFormSetGuid, the front page's listing class and gIfrExtensionGuid as constant data.
constexpr EFI_GUID kFormSet = {0x642237c7, 0x35d4, 0x472d, {0x83, 0x65, 0x12, 0xe0, 0xcc, 0xf2, 0x7a, 0x22}};
constexpr EFI_GUID kListed = {0xe58809f8, 0xfbc1, 0x48e2, {0x88, 0x3a, 0xa3, 0x0f, 0xdc, 0x4b, 0x44, 0x1e}};
// Marks an opcode as a label. Code that rebuilds a region has to look for labels with this same
// GUID, or it does not find the region.
constexpr EFI_GUID kLabel = {0x0f0b1735, 0x87a0, 0x4193, {0xb2, 0x66, 0x53, 0x8c, 0x38, 0xaf, 0x48, 0xce}};

// The forms below are not the sole users of these ids: the COM prompts and the console mode prompt
// go onto pages built at run time, so an entry that looks unreferenced here may still be needed.
constexpr HiiBuild::StringEntry kEnglish[] = {
    {STR_BMM_LANGUAGE, u"English"},
    {STR_BMM_TITLE, u"Boot Maintenance Manager"},
    {STR_BMM_HELP, u"This selection will take you to the Boot Maintenance Manager"},
    {STR_TIME_OUT, u"Auto Boot Time-out"},
    {STR_TIME_OUT_HELP, u"Range: 0 to 65535 seconds, 0 means no wait, 65535 means waiting for key"},
    {STR_BOOT_NEXT, u"Boot Next Value"},
    {STR_BOOT_NEXT_HELP, u"Next boot use this boot option"},
    {STR_NONE, u"NONE"},
    {STR_DELETE_BOOT, u"Delete Boot Option"},
    {STR_DELETE_BOOT_HELP, u"Delete Boot Option"},
    {STR_CHANGE_ORDER, u"Change Boot Order"},
    {STR_CHANGE_ORDER_HELP, u"Change Boot Order"},
    {STR_BMM_EMPTY, u""},
    {STR_ADD_BOOT, u"Add Boot Option"},
    {STR_ADD_BOOT_HELP, u"Add EFI Application or Removable Fs as Boot Option"},
    {STR_ADD_DRIVER, u"Add Driver Option"},
    {STR_ADD_DRIVER_HELP, u"Add a driver from a file as Driver Option"},
    {STR_DELETE_DRIVER, u"Delete Driver Option"},
    {STR_DELETE_DRIVER_HELP, u"Delete Driver Option"},
    {STR_CHANGE_DRIVER_ORDER, u"Change Driver Order"},
    {STR_CHANGE_DRIVER_ORDER_HELP, u"Change Driver Order"},
    {STR_CON_IN, u"Console Input Device Select"},
    {STR_CON_OUT, u"Console Output Device Select"},
    {STR_CON_ERR, u"Console Standard Error Device Select"},
    {STR_CON_HELP, u"Modify system console options"},
    {STR_COM_SETUP, u"COM Attribute Setup Page"},
    {STR_COM_SETUP_HELP, u"The line settings and terminal type of each serial console"},
    {STR_COM_BAUD, u"Set COM Baud Rate"},
    {STR_COM_DATA, u"Set COM Data Bits"},
    {STR_COM_STOP, u"Set COM Stop Bits"},
    {STR_COM_PARITY, u"Set COM Parity"},
    {STR_COM_TYPE, u"Set COM Terminal Type"},
    {STR_COM_FLOW, u"Set COM Flow Control"},
    {STR_CON_MODE, u"Console Output Mode Select"},
    {STR_CON_MODE_HELP, u"The text mode of the console output, from the next reset on"},
    {STR_SET_CON_MODE, u"Set Console Output Mode"},
    {STR_BOOT_DESCRIPTION_PAGE, u"Modify Boot Option Description"},
    {STR_DRIVER_DESCRIPTION_PAGE, u"Modify Driver Option Description"},
    {STR_LOAD_OPTION_DESC, u"Input the description"},
    {STR_OPTIONAL_DATA, u"Input Optional Data"},
    {STR_FORCE_RECONNECT, u"Load Option Reconnect"},
    {STR_SAVE_AND_EXIT, u"Commit Changes and Exit"},
    {STR_NO_SAVE_AND_EXIT, u"Discard Changes and Exit"},
    {STR_BOOT_FROM_FILE, u"Boot From File"},
    {STR_BOOT_FROM_FILE_HELP, u"Boot system from a file or device"},
    {STR_BOOT_OPTIONS, u"Boot Options"},
    {STR_BOOT_OPTIONS_HELP, u"Modify system boot options"},
    {STR_DRIVER_OPTIONS, u"Driver Options"},
    {STR_DRIVER_OPTIONS_HELP, u"Modify boot driver options"},
    {STR_CONSOLE_OPTIONS, u"Console Options"},
    {STR_CONSOLE_OPTIONS_HELP, u"Modify system console options"},
    {STR_ADD_DRIVER_FILE, u"Add Driver Option Using File"},
    {STR_BACK_TO_MAIN, u"Go Back To Main Page"},
    {STR_BMM_MISSING_STRING, u"Missing String"},
};
constexpr HiiBuild::StringEntry kFrench[] = {
    {STR_BMM_LANGUAGE, u"Fran\u00e7ais"},
    {STR_BMM_TITLE, u"Gestionnaire de maintenance d'amor\u00e7age"},
    {STR_BMM_HELP, u"Cette s\u00e9lection vous m\u00e8ne au gestionnaire de maintenance"},
    {STR_TIME_OUT, u"D\u00e9lai d'amor\u00e7age"},
    {STR_TIME_OUT_HELP, u"De 0 \u00e0 65535 secondes, 0 sans attente, 65535 attend une touche"},
    {STR_BOOT_NEXT, u"Prochain amor\u00e7age"},
    {STR_BOOT_NEXT_HELP, u"L'amor\u00e7age suivant utilise cette option"},
    {STR_NONE, u"AUCUNE"},
    {STR_DELETE_BOOT, u"Supprimer une option"},
    {STR_DELETE_BOOT_HELP, u"Supprimer une option d'amor\u00e7age"},
    {STR_CHANGE_ORDER, u"Changer l'ordre"},
    {STR_CHANGE_ORDER_HELP, u"Changer l'ordre d'amor\u00e7age"},
    {STR_BMM_EMPTY, u""},
    {STR_ADD_BOOT, u"Ajouter une option"},
    {STR_ADD_BOOT_HELP, u"Ajouter une application EFI comme option d'amor\u00e7age"},
    {STR_ADD_DRIVER, u"Ajouter un pilote"},
    {STR_ADD_DRIVER_HELP, u"Ajouter un pilote d'un fichier comme option de pilote"},
    {STR_DELETE_DRIVER, u"Supprimer un pilote"},
    {STR_DELETE_DRIVER_HELP, u"Supprimer une option de pilote"},
    {STR_CHANGE_DRIVER_ORDER, u"Changer l'ordre des pilotes"},
    {STR_CHANGE_DRIVER_ORDER_HELP, u"Changer l'ordre des options de pilote"},
    {STR_CON_IN, u"Choisir les entr\u00e9es de la console"},
    {STR_CON_OUT, u"Choisir les sorties de la console"},
    {STR_CON_ERR, u"Choisir la sortie d'erreur de la console"},
    {STR_CON_HELP, u"Modifier les options de la console"},
    {STR_COM_SETUP, u"R\u00e9glages des ports COM"},
    {STR_COM_SETUP_HELP, u"Les r\u00e9glages de ligne et le type de terminal de chaque console s\u00e9rie"},
    {STR_COM_BAUD, u"D\u00e9bit du port COM"},
    {STR_COM_DATA, u"Bits de donn\u00e9es du port COM"},
    {STR_COM_STOP, u"Bits d'arr\u00eat du port COM"},
    {STR_COM_PARITY, u"Parit\u00e9 du port COM"},
    {STR_COM_TYPE, u"Type de terminal du port COM"},
    {STR_COM_FLOW, u"Contr\u00f4le de flux du port COM"},
    {STR_CON_MODE, u"Mode de la sortie de la console"},
    {STR_CON_MODE_HELP, u"Le mode texte de la sortie de la console, d\u00e8s le prochain red\u00e9marrage"},
    {STR_SET_CON_MODE, u"Choisir le mode de la console"},
    {STR_BOOT_DESCRIPTION_PAGE, u"Description de l'option d'amor\u00e7age"},
    {STR_DRIVER_DESCRIPTION_PAGE, u"Description de l'option de pilote"},
    {STR_LOAD_OPTION_DESC, u"Saisir la description"},
    {STR_OPTIONAL_DATA, u"Saisir les donn\u00e9es optionnelles"},
    {STR_FORCE_RECONNECT, u"Reconnecter au chargement"},
    {STR_SAVE_AND_EXIT, u"Enregistrer et quitter"},
    {STR_NO_SAVE_AND_EXIT, u"Abandonner et quitter"},
    {STR_BOOT_FROM_FILE, u"D\u00e9marrer depuis un fichier"},
    {STR_BOOT_FROM_FILE_HELP, u"D\u00e9marrer le syst\u00e8me depuis un fichier ou un p\u00e9riph\u00e9rique"},
    {STR_BOOT_OPTIONS, u"Options d'amor\u00e7age"},
    {STR_BOOT_OPTIONS_HELP, u"Modifier les options d'amor\u00e7age du syst\u00e8me"},
    {STR_DRIVER_OPTIONS, u"Options de pilote"},
    {STR_DRIVER_OPTIONS_HELP, u"Modifier les options de pilote d'amor\u00e7age"},
    {STR_CONSOLE_OPTIONS, u"Options de la console"},
    {STR_CONSOLE_OPTIONS_HELP, u"Modifier les options de la console du syst\u00e8me"},
    {STR_ADD_DRIVER_FILE, u"Ajouter un pilote depuis un fichier"},
    {STR_BACK_TO_MAIN, u"Retour \u00e0 la page principale"},
    {STR_BMM_MISSING_STRING, u"Missing String"},
};
constexpr HiiBuild::StringTable kEnglishTable{"en-US", STR_BMM_LANGUAGE, kEnglish};
constexpr HiiBuild::StringTable kFrenchTable{"fr-FR", STR_BMM_LANGUAGE, kFrench};
// The tables are template arguments, so the compiler computes the packages and an entry has to be
// a constant expression.
constexpr auto kStrings = HiiBuild::StringPackages<kEnglishTable, kFrenchTable>();

// A form whose region between its labels (the first numbered as the form) is built as the form is entered.
constexpr void LabelledForm(HiiBuild::FormWriter &W, EFI_FORM_ID Id, EFI_STRING_ID Title) {
  W.Form(Id, Title);
  // The start label has the form's own number, so code that knows which form is opening also knows
  // the label to look for: the form FORM_BOOT_DEL_ID starts its region with label
  // FORM_BOOT_DEL_ID.
  W.Label(kLabel, Id);
  // LABEL_END is reused by these forms, so it is the start label that tells one region from
  // another. Opcodes built at run time go between the two labels.
  W.Label(kLabel, LABEL_END);
  W.End();
}

// The page that describes an option added from a file: the file's name in the label region, the description
// (6 to 75 characters) and the optional data (up to 120), then the actions that commit or drop them.
struct DescriptionPage {
  EFI_FORM_ID Form;
  EFI_STRING_ID Title;
  EFI_QUESTION_ID Description, OptionalData, Commit, Discard;
  UINT16 DescriptionOffset, OptionalDataOffset;
};
// An IFR string question stores its minimum and maximum in one byte each, so no limit can go above
// 255, and the record's members need room for the maximum.
constexpr UINT8 kDescriptionMin = 6, kDescriptionMax = 75, kOptionalDataMax = 120;
// Filled by position. Form, string and question numbers are all 16-bit integers, so two values in
// the wrong order would compile without complaint.
constexpr DescriptionPage kBootDescription = {FORM_BOOT_DESCRIPTION_ID,
                                              STR_BOOT_DESCRIPTION_PAGE,
                                              QUESTION_BOOT_DESCRIPTION,
                                              QUESTION_BOOT_OPTIONAL_DATA,
                                              QUESTION_BOOT_COMMIT,
                                              QUESTION_BOOT_DISCARD,
                                              __builtin_offsetof(BMM_FAKE_NV_DATA, BootDescriptionData),
                                              __builtin_offsetof(BMM_FAKE_NV_DATA, BootOptionalData)};
constexpr DescriptionPage kDriverDescription = {FORM_DRIVER_DESCRIPTION_ID,
                                                STR_DRIVER_DESCRIPTION_PAGE,
                                                QUESTION_DRIVER_DESCRIPTION,
                                                QUESTION_DRIVER_OPTIONAL_DATA,
                                                QUESTION_DRIVER_COMMIT,
                                                QUESTION_DRIVER_DISCARD,
                                                __builtin_offsetof(BMM_FAKE_NV_DATA, DriverDescriptionData),
                                                __builtin_offsetof(BMM_FAKE_NV_DATA, DriverOptionalData)};

// The boot and the driver page share this layout; Reconnect adds the one question that is on the
// driver page alone.
constexpr void DescriptionForm(HiiBuild::FormWriter &W, const DescriptionPage &Page, bool Reconnect) {
  W.Form(Page.Form, Page.Title);
  W.Label(kLabel, Page.Form);
  W.Label(kLabel, LABEL_END);
  // The callback flag reports an edit to the driver as it is made. With a minimum of 6, "Shell" (5
  // characters) is too short and "Shell2" is accepted.
  W.String({STR_LOAD_OPTION_DESC, STR_LOAD_OPTION_DESC, Page.Description, VARSTORE_ID_BOOT_MAINT,
            Page.DescriptionOffset, EFI_IFR_FLAG_CALLBACK},
           kDescriptionMin, kDescriptionMax);
  W.String({STR_OPTIONAL_DATA, STR_OPTIONAL_DATA, Page.OptionalData, VARSTORE_ID_BOOT_MAINT, Page.OptionalDataOffset,
            EFI_IFR_FLAG_CALLBACK},
           0, kOptionalDataMax);
  if (Reconnect) {
    // Flag 0 asks for no callback: the answer stays in the record's ForceReconnect, where a commit
    // can read it. The box is checked by default.
    W.CheckBox({STR_FORCE_RECONNECT, STR_FORCE_RECONNECT, QUESTION_FORCE_RECONNECT, VARSTORE_ID_BOOT_MAINT,
                __builtin_offsetof(BMM_FAKE_NV_DATA, ForceReconnect), 0},
               EFI_IFR_CHECKBOX_DEFAULT);
  }
  // Variable store 0 means no storage, so the two actions hold no value; a selection shows up as a
  // callback with the page's Commit or Discard number.
  W.Action({STR_SAVE_AND_EXIT, STR_SAVE_AND_EXIT, Page.Commit, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.Action({STR_NO_SAVE_AND_EXIT, STR_NO_SAVE_AND_EXIT, Page.Discard, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  W.End();
}

// A static form of references: back to the main form, then to pages whose region is built as they open.
struct Reference {
  EFI_STRING_ID Prompt, Help;
  EFI_QUESTION_ID Question;
  EFI_FORM_ID Target;
};
// N comes from the table, so a row added there appears on the form with no count to update. Back
// is a parameter because question numbers are unique in a form set, and these forms repeat the
// same reference to the main form.
template <UINTN N>
constexpr void ReferenceForm(HiiBuild::FormWriter &W, EFI_FORM_ID Id, EFI_STRING_ID Title, EFI_QUESTION_ID Back,
                             const Reference (&References)[N]) {
  W.Form(Id, Title);
  W.Ref({STR_BACK_TO_MAIN, STR_BACK_TO_MAIN, Back}, FORM_MAIN_ID);
  for (const Reference &R : References) {
    // The flag is also set on a reference to a static form, such as FORM_DRIVER_ADD_ID, so the
    // callback has to expect that question number too.
    W.Ref({R.Prompt, R.Help, R.Question, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK}, R.Target);
  }
  W.End();
}
// Adding a boot option opens the file explorer from the form it is on, and adding a driver option from a file
// leads back to the driver options.
constexpr Reference kBootSetup[] = {{STR_ADD_BOOT, STR_ADD_BOOT_HELP, QUESTION_ADD_BOOT, FORM_BOOT_SETUP_ID},
                                    {STR_DELETE_BOOT, STR_DELETE_BOOT_HELP, FORM_BOOT_DEL_ID, FORM_BOOT_DEL_ID},
                                    {STR_CHANGE_ORDER, STR_CHANGE_ORDER_HELP, FORM_BOOT_CHG_ID, FORM_BOOT_CHG_ID}};
// These rows give one number as both question and target, so a callback can read the form about to
// open from the question number. Such a form number must therefore differ from the other question
// numbers in the form set.
constexpr Reference kDriverSetup[] = {
    {STR_ADD_DRIVER, STR_ADD_DRIVER_HELP, FORM_DRIVER_ADD_ID, FORM_DRIVER_ADD_ID},
    {STR_DELETE_DRIVER, STR_DELETE_DRIVER_HELP, FORM_DRV_DEL_ID, FORM_DRV_DEL_ID},
    {STR_CHANGE_DRIVER_ORDER, STR_CHANGE_DRIVER_ORDER_HELP, FORM_DRV_CHG_ID, FORM_DRV_CHG_ID}};
constexpr Reference kDriverAdd[] = {
    {STR_ADD_DRIVER_FILE, STR_ADD_DRIVER_HELP, QUESTION_ADD_DRIVER, FORM_DRIVER_SETUP_ID}};
constexpr Reference kConsoleSetup[] = {{STR_CON_IN, STR_CON_HELP, FORM_CON_IN_ID, FORM_CON_IN_ID},
                                       {STR_CON_OUT, STR_CON_HELP, FORM_CON_OUT_ID, FORM_CON_OUT_ID},
                                       {STR_CON_ERR, STR_CON_HELP, FORM_CON_ERR_ID, FORM_CON_ERR_ID},
                                       {STR_CON_MODE, STR_CON_MODE_HELP, FORM_CON_MODE_ID, FORM_CON_MODE_ID},
                                       {STR_COM_SETUP, STR_COM_SETUP_HELP, FORM_CON_COM_ID, FORM_CON_COM_ID}};

// Emits the form set in nesting order. The variable store comes before the questions that name it,
// and an End is due for the form set, each form and the suppressed block; a missing one would put
// later opcodes in the wrong scope.
constexpr void EmitForms(HiiBuild::FormWriter &W) {
  W.FormSet(kFormSet, STR_BMM_TITLE, STR_BMM_HELP, kListed);
  // The storage reuses the form set's GUID. GUID and name together identify it in configuration
  // strings, so the code that answers for this storage must use the same pair.
  W.VarStore(kFormSet, VARSTORE_ID_BOOT_MAINT, sizeof(BMM_FAKE_NV_DATA), "BmmData");
  W.Form(FORM_MAIN_ID, STR_BMM_TITLE);
  // Never shown: its callback flag makes the browser call back when the form opens, which builds the page.
  W.SuppressIf();
  // The condition holds at any time, so the action below stays in the form without being drawn.
  W.True();
  W.Action({STR_BMM_EMPTY, STR_BMM_EMPTY, QUESTION_MAIN_OPEN, 0, 0xFFFF, EFI_IFR_FLAG_CALLBACK});
  // Closes the suppressed block, not the form. Without it the labels, and the entries built
  // between them, would be suppressed too.
  W.End();
  // The main form has its own pair of labels, so code that fills it cannot use the convention of
  // LabelledForm, where the form number is the start label.
  W.Label(kLabel, LABEL_MAIN_START);
  W.Label(kLabel, LABEL_MAIN_END);
  W.End();
  ReferenceForm(W, FORM_BOOT_SETUP_ID, STR_BOOT_OPTIONS, QUESTION_BOOT_SETUP_BACK, kBootSetup);
  ReferenceForm(W, FORM_DRIVER_SETUP_ID, STR_DRIVER_OPTIONS, QUESTION_DRIVER_SETUP_BACK, kDriverSetup);
  ReferenceForm(W, FORM_DRIVER_ADD_ID, STR_ADD_DRIVER, QUESTION_DRIVER_ADD_BACK, kDriverAdd);
  ReferenceForm(W, FORM_CON_MAIN_ID, STR_CONSOLE_OPTIONS, QUESTION_CON_MAIN_BACK, kConsoleSetup);
  LabelledForm(W, FORM_BOOT_DEL_ID, STR_DELETE_BOOT);
  LabelledForm(W, FORM_BOOT_CHG_ID, STR_CHANGE_ORDER);
  LabelledForm(W, FORM_DRV_DEL_ID, STR_DELETE_DRIVER);
  LabelledForm(W, FORM_DRV_CHG_ID, STR_CHANGE_DRIVER_ORDER);
  LabelledForm(W, FORM_CON_IN_ID, STR_CON_IN);
  LabelledForm(W, FORM_CON_OUT_ID, STR_CON_OUT);
  LabelledForm(W, FORM_CON_ERR_ID, STR_CON_ERR);
  LabelledForm(W, FORM_CON_COM_ID, STR_COM_SETUP);
  // The settings page of one serial terminal. It has the same title as the list of terminals
  // before it, whose entries lead here.
  LabelledForm(W, FORM_CON_COM_SETUP_ID, STR_COM_SETUP);
  LabelledForm(W, FORM_CON_MODE_ID, STR_CON_MODE);
  DescriptionForm(W, kBootDescription, false);
  DescriptionForm(W, kDriverDescription, true);
  W.End();
}
// EmitForms is a template argument evaluated by the compiler, so a call in it that cannot run in a
// constant expression stops the build.
constexpr auto kForms = HiiBuild::FormPackage<EmitForms>();

}  // namespace

// The bytes are constant data that lives as long as the program, so a caller must not free or
// change them.
const UINT8 *BootMaintenanceStrings() {
  return kStrings.Bytes;
}
// The string ids in these bytes have a meaning just together with the string package above, so the
// two belong in the same registration.
const UINT8 *BootMaintenanceForms() {
  return kForms.Bytes;
}
