// The form display engine's parts: the menu of one RunForm call, value texts, and the editors.
#pragma once

#include <Protocol/FormDisplay.h>

// A little-endian 16-bit field of an op-code, wherever it falls.
inline UINT16 Read16(const UINT8 *At) {
  return UINT16(At[0] | At[1] << 8);
}

// Where a form is drawn on the console; filled by RunForm for the editors and pop-ups.
struct FormLayout {
  UINTN Left, Right, Top, Bottom;  // the screen area
  UINTN MenuTop, MenuBottom;       // rows of entries: MenuTop..MenuBottom-1
  UINTN PromptColumn, PromptWidth;
  UINTN OptionColumn, OptionWidth;
  UINTN HelpColumn, HelpWidth;  // HelpWidth 0 when there is no help column
  UINTN StatusRow;
  bool Modal;
  bool FrontPage;  // banner rows above the entries, no title or footer box
};

struct EditContext {
  FORM_DISPLAY_FORM_DATA *Form;
  FORM_DISPLAY_STATEMENT *Statement;
  const FormLayout *Layout;
  UINTN Row;    // the entry's row
  UINTN Field;  // date and time: 0-2
  INTN Step;    // +1 or -1 for a '+'/'-' step, 0 for typed input
};

// An option's value as a number, in the size of its type.
UINT64 OptionValue(const EFI_IFR_ONE_OF_OPTION *Option);
// A one-of or ordered-list value that names no option of the question, repaired: the first option, or the
// options in their order. FALSE when the value is sound (or nothing can repair it).
bool RepairValue(FORM_DISPLAY_STATEMENT *Statement, HII_QUESTION_VALUE *NewValue);

// The text shown for a question's value in the option column (a pool string, or NULL for none).
CHAR16 *ValueText(FORM_DISPLAY_FORM_DATA *Form, FORM_DISPLAY_STATEMENT *Statement);
// The option text of one option op-code (a pool string).
CHAR16 *OptionText(FORM_DISPLAY_FORM_DATA *Form, const EFI_IFR_ONE_OF_OPTION *Option);

// Each editor fills NewValue and returns EFI_SUCCESS when the user accepted a new value; EFI_ABORTED when
// the user left it unchanged.
EFI_STATUS EditNumber(EditContext &Edit, HII_QUESTION_VALUE *NewValue);
EFI_STATUS EditText(EditContext &Edit, HII_QUESTION_VALUE *NewValue);
EFI_STATUS EditPassword(EditContext &Edit, HII_QUESTION_VALUE *NewValue);
EFI_STATUS SelectOption(EditContext &Edit, HII_QUESTION_VALUE *NewValue);

// The range of a numeric question, made sound: a maximum of 0 with a minimum of 0 is the size's full range,
// and neither bound exceeds what the size holds.
VOID NumericRange(const EFI_IFR_OP_HEADER *Op, UINT64 *Minimum, UINT64 *Maximum, UINT64 *Step, bool *Signed, bool *Hex,
                  UINTN *Size);
UINTN DaysInMonth(UINTN Year, UINTN Month);

// Marks an input error in the status row, or clears it.
VOID ShowInputError(const FormLayout &Layout, bool Shown);

CHAR16 *LookupFormString(FORM_DISPLAY_FORM_DATA *Form, EFI_STRING_ID Id);
