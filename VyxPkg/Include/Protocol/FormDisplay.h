// FORM_DISPLAY_PROTOCOL: the form display engine draws one form the browser hands it, runs the keys and
// reports what the user did. The browser owns every record here; the engine writes only the user-input
// record (and a numeric question's StoredValue on a +/- step) and keeps no pointer past the call.
#pragma once

#include "Library/BaseLib.h"
#include "Protocol/FormBrowser2.h"
#include "Protocol/FormBrowserExtension.h"

// Record signatures: four ASCII characters in a UINTN, little-endian.
constexpr UINTN FormDisplaySignature(char A, char B, char C, char D) {
  return UINTN(UINT8(A)) | UINTN(UINT8(B)) << 8 | UINTN(UINT8(C)) << 16 | UINTN(UINT8(D)) << 24;
}
inline constexpr UINTN FORM_DISPLAY_FORM_DATA_SIGNATURE = FormDisplaySignature('F', 'D', 'D', 'T');
inline constexpr UINTN FORM_DISPLAY_STATEMENT_SIGNATURE = FormDisplaySignature('F', 'S', 'T', 'A');
inline constexpr UINTN QUESTION_OPTION_RECORD_SIGNATURE = FormDisplaySignature('Q', 'O', 'P', 'T');
inline constexpr UINTN BROWSER_HOT_KEY_RECORD_SIGNATURE = FormDisplaySignature('B', 'H', 'K', 'S');

inline constexpr UINT16 FORM_DISPLAY_FORM_DATA_VERSION = 1;

using SCREEN_AREA = EFI_SCREEN_DESCRIPTOR;

// A question's value. Numbers, BOOLEAN, date, time, string ids and references live in Value; the texts of
// string and password questions and the elements of ordered lists in Buffer (BufferLen bytes).
struct alignas(8) HII_QUESTION_VALUE {
  UINT8 Type;  // EFI_IFR_TYPE_*
  UINT8 *Buffer;
  UINT16 BufferLen;
  EFI_IFR_TYPE_VALUE Value;
};
static_assert(OFFSET_OF(HII_QUESTION_VALUE, Value) == 2 * sizeof(VOID *) + 2);
static_assert(sizeof(VOID *) != 8 || sizeof(HII_QUESTION_VALUE) == 40);

struct FORM_DISPLAY_FORM_DATA;
struct FORM_DISPLAY_STATEMENT;

// The browser's answer to a password typed for Statement: Password NULL resets its password state, "" asks
// whether a password is set (EFI_SUCCESS when none is), a text is checked (EFI_SUCCESS or EFI_NOT_READY).
using FORM_DISPLAY_PASSWORD_CHECK = EFI_STATUS(EFIAPI *)(IN FORM_DISPLAY_FORM_DATA *FormData,
                                                         IN FORM_DISPLAY_STATEMENT *Statement,
                                                         IN EFI_STRING Password OPTIONAL);

// Statement attributes.
inline constexpr UINT32 HII_DISPLAY_GRAYOUT = 0x01;
inline constexpr UINT32 HII_DISPLAY_LOCK = 0x02;
inline constexpr UINT32 HII_DISPLAY_READONLY = 0x04;  // shown as usual, never highlighted

struct FORM_DISPLAY_STATEMENT {
  UINTN Signature;  // FORM_DISPLAY_STATEMENT_SIGNATURE
  UINTN Version;
  EFI_LIST_ENTRY Link;
  EFI_IFR_OP_HEADER *OpCode;
  HII_QUESTION_VALUE StoredValue;
  EFI_LIST_ENTRY NestedStatements;  // FORM_DISPLAY_STATEMENT, shown indented under this one
  EFI_LIST_ENTRY Options;           // QUESTION_OPTION_RECORD
  UINT32 Attribute;                 // HII_DISPLAY_*
  FORM_DISPLAY_PASSWORD_CHECK CheckPassword;
};

struct QUESTION_OPTION_RECORD {
  UINTN Signature;  // QUESTION_OPTION_RECORD_SIGNATURE
  EFI_LIST_ENTRY Link;
  EFI_IFR_ONE_OF_OPTION *ChoiceOpCode;
};

struct BROWSER_HOT_KEY_RECORD {
  UINTN Signature;  // BROWSER_HOT_KEY_RECORD_SIGNATURE
  EFI_LIST_ENTRY Link;
  EFI_INPUT_KEY *KeyData;  // only ScanCode is compared
  UINT32 Action;           // BROWSER_ACTION_*
  UINT16 DefaultId;
  EFI_STRING HelpString;
};

// Form attributes.
inline constexpr UINT32 HII_FORM_GRAYOUT_ALL = 0x02;
inline constexpr UINT32 HII_FORM_MODAL = 0x08;

// Statuses the browser asks the engine to report instead of drawing the form.
inline constexpr UINT32 BROWSER_SUBMIT_FAIL = 0x80000001;
inline constexpr UINT32 BROWSER_NO_SUBMIT_IF = 0x80000002;
inline constexpr UINT32 BROWSER_FORM_NOT_FOUND = 0x80000003;
inline constexpr UINT32 BROWSER_FORM_SUPPRESS = 0x80000004;
inline constexpr UINT32 BROWSER_PROTOCOL_NOT_FOUND = 0x80000005;
inline constexpr UINT32 BROWSER_INCONSISTENT_IF = 0x80000006;
inline constexpr UINT32 BROWSER_WARNING_IF = 0x80000007;
inline constexpr UINT32 BROWSER_SUBMIT_FAIL_NO_SUBMIT_IF = 0x80000008;
inline constexpr UINT32 BROWSER_RECONNECT_REQUIRED = 0x80000009;
inline constexpr UINT32 BROWSER_RECONNECT_FAIL = 0x8000000A;
inline constexpr UINT32 BROWSER_RECONNECT_SAVE_CHANGES = 0x8000000B;

struct FORM_DISPLAY_FORM_DATA {
  UINTN Signature;                      // FORM_DISPLAY_FORM_DATA_SIGNATURE
  UINT16 Version;                       // FORM_DISPLAY_FORM_DATA_VERSION
  EFI_LIST_ENTRY StatementList;         // FORM_DISPLAY_STATEMENT, in display order
  EFI_LIST_ENTRY FormSetStatementList;  // the form-set op-code and the form set's extension op-codes
  SCREEN_AREA *ScreenArea;              // NULL for the whole console
  EFI_GUID FormSetGuid;
  EFI_HII_HANDLE HiiHandle;
  UINT16 FormId;
  EFI_STRING_ID TitleId;
  UINT32 Attribute;  // HII_FORM_*
  BOOLEAN SettingChanged;
  FORM_DISPLAY_STATEMENT *HighlightedStatement;
  EFI_EVENT RefreshEvent;
  EFI_LIST_ENTRY HotKeyList;  // BROWSER_HOT_KEY_RECORD, in the order they are shown
  UINT32 ReportStatus;        // 0 or BROWSER_* above
  EFI_STRING ReportText;
};

// What the user did; the browser passes it zeroed. A Buffer in NewValue is the engine's pool, which the
// browser takes over and frees.
struct FORM_DISPLAY_USER_INPUT {
  FORM_DISPLAY_STATEMENT *ChosenStatement;
  HII_QUESTION_VALUE NewValue;
  UINT32 Action;  // BROWSER_ACTION_* or 0 for a chosen statement or a new value
  UINT16 DefaultId;
};

using FORM_DISPLAY_RUN_FORM = EFI_STATUS(EFIAPI *)(IN FORM_DISPLAY_FORM_DATA *FormData,
                                                   OUT FORM_DISPLAY_USER_INPUT *UserInput);
using FORM_DISPLAY_END_DISPLAY = VOID(EFIAPI *)(VOID);
// BROWSER_ACTION_SUBMIT, BROWSER_ACTION_DISCARD or BROWSER_ACTION_NONE (stay).
using FORM_DISPLAY_ASK_SAVE_CHANGES = UINTN(EFIAPI *)(VOID);

struct FORM_DISPLAY_PROTOCOL {
  FORM_DISPLAY_RUN_FORM RunForm;
  FORM_DISPLAY_END_DISPLAY EndDisplay;
  FORM_DISPLAY_ASK_SAVE_CHANGES AskSaveChanges;
};
static_assert(sizeof(FORM_DISPLAY_PROTOCOL) == 3 * sizeof(VOID *));

inline constinit EFI_GUID gFormDisplayProtocolGuid = {
    0x9bbe29e9, 0xfda1, 0x41ec, {0xad, 0x52, 0x45, 0x22, 0x13, 0x74, 0x2d, 0x2e}};
