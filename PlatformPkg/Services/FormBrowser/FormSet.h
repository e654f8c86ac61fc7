// A form set as the browser keeps it: its IFR (a private copy), forms, statements with their storage places,
// options, defaults and conditions, and the storages with their saved and edited values.
#pragma once

#include <Protocol/FormDisplay.h>
#include <Protocol/HiiConfigAccess.h>

#include "Support.h"

namespace Browser {

enum class StorageKind : UINT8 { Buffer, NameValue, Efi };

struct Storage {
  StorageKind Kind;
  EFI_VARSTORE_ID Id;
  EFI_GUID Guid;
  CHAR16 Name[64];  // buffer and EFI variable storages
  UINT32 Attributes;
  UINT16 Size;   // bytes; for name/value storages the sum of its questions' widths
  UINT8 *Saved;  // as the driver or the variable last gave it
  UINT8 *Edit;   // with the user's changes
};

// A name/value question's place in its storage's value block.
struct NamedValue {
  UINT16 Storage;
  EFI_STRING_ID Name;
  UINT16 Offset;
  UINT16 Width;
};

enum class ConditionKind : UINT8 { Suppress, GrayOut, Disable };

struct Condition {
  ConditionKind Kind;
  UINT32 Expression;  // offset in the IFR of the expression's first op-code
};

inline constexpr UINTN kMaxConditions = 8;
inline constexpr UINTN kMaxChecks = 4;
inline constexpr UINT16 kNoStorage = 0xFFFF;
inline constexpr UINT32 kNone = 0xFFFFFFFF;

struct Conditions {
  UINT8 Count;
  Condition Items[kMaxConditions];
};

struct Option {
  UINT32 OpCode;  // offset in the IFR
  Conditions When;
  QUESTION_OPTION_RECORD Record;
};

struct Default {
  UINT32 Statement;
  EFI_DEFAULT_ID DefaultId;
  UINT8 Type;
  UINT64 Value;
};

struct Statement {
  UINT32 OpCode;  // offset in the IFR
  UINT16 Form;
  UINT8 Kind;   // the op-code
  UINT8 Flags;  // the question flags
  EFI_QUESTION_ID QuestionId;
  UINT16 Storage;  // index, or kNoStorage
  UINT16 Offset;
  UINT16 Width;     // bytes of the value in storage
  UINT8 ValueType;  // EFI_IFR_TYPE_*
  UINT32 FirstOption;
  UINT32 OptionCount;
  UINT32 Checks[kMaxChecks];  // offsets of the question's no-submit-if, inconsistent-if and warning-if op-codes
  UINT8 CheckCount;
  UINT8 Refresh;  // seconds, 0 for none
  Conditions When;
  HII_QUESTION_VALUE Value;  // the value of a question without storage, and the buffer of texts and lists
  FORM_DISPLAY_STATEMENT Display;
};

struct Form {
  EFI_FORM_ID Id;
  EFI_STRING_ID Title;
  UINT32 FirstStatement;
  UINT32 StatementCount;
  bool Modal;
};

struct FormSet {
  EFI_HII_HANDLE HiiHandle;
  UINT8 *Ifr;  // the op-codes of the form set, from its form-set op-code to its END
  UINT32 IfrSize;
  EFI_GUID Guid;
  EFI_STRING_ID Title;
  EFI_HANDLE DriverHandle;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access;  // NULL when the driver offers none
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;    // the driver handle's, NULL when none
  Array<Form> Forms;
  Array<Statement> Statements;
  Array<Option> Options;
  Array<Default> Defaults;
  Array<Storage> Storages;
  Array<NamedValue> NamedValues;
  Array<UINT32> Extensions;  // form-set level extension op-codes (banners, classes)
  FORM_DISPLAY_STATEMENT FormSetRecord;
  FORM_DISPLAY_STATEMENT ExtensionRecords[8];
};

inline const EFI_IFR_OP_HEADER *OpAt(const FormSet &Set, UINT32 Offset) {
  return reinterpret_cast<const EFI_IFR_OP_HEADER *>(Set.Ifr + Offset);
}

// Finds the form set GuidWanted (any when NULL) in the forms packages of HiiHandle and parses it. Bad IFR
// (truncated or mis-sized op-codes, unknown op-codes, unbalanced scopes, storages or values out of their
// bounds) gives EFI_INVALID_PARAMETER; a missing form set EFI_NOT_FOUND. *Set is empty on failure.
EFI_STATUS ParseFormSet(const UINT8 *PackageList, UINTN Size, const EFI_GUID *GuidWanted, FormSet *Set);
// Parses the op-codes of one form set (Ifr, IfrSize already set); the same checks as above.
EFI_STATUS ParseOpCodes(FormSet *Set);
VOID ReleaseFormSet(FormSet *Set);

Form *FindForm(FormSet &Set, EFI_FORM_ID FormId);
Statement *FindQuestion(FormSet &Set, EFI_QUESTION_ID QuestionId);

}  // namespace Browser
