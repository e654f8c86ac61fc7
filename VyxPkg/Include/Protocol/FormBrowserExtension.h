// FORM_BROWSER_EXTENSION_PROTOCOL: what the form browser offers its display engine and the images that
// show forms, beyond the UEFI form browser protocol. No member takes a This pointer: there is one browser.
#pragma once

#include "Protocol/SimpleTextIn.h"
#include "Uefi/UefiInternalFormRepresentation.h"

// Browser actions, as hot keys carry them and the display engine answers them. The low five bits combine.
inline constexpr UINT32 BROWSER_ACTION_UNREGISTER = 0;
inline constexpr UINT32 BROWSER_ACTION_DISCARD = 0x01;
inline constexpr UINT32 BROWSER_ACTION_DEFAULT = 0x02;
inline constexpr UINT32 BROWSER_ACTION_SUBMIT = 0x04;
inline constexpr UINT32 BROWSER_ACTION_RESET = 0x08;
inline constexpr UINT32 BROWSER_ACTION_EXIT = 0x10;
inline constexpr UINT32 BROWSER_ACTION_GOTO = 0x20;  // back to the form after a status dialog
inline constexpr UINT32 BROWSER_ACTION_NONE = 0x10000;
inline constexpr UINT32 BROWSER_ACTION_FORM_EXIT = 0x20000;

// Which values a submit or a discard covers.
enum BROWSER_SETTING_SCOPE : UINT32 { FormLevel = 0, FormSetLevel = 1, SystemLevel = 2 };

// Called when the browser leaves its outermost form.
using FORM_BROWSER_EXIT_HANDLER = VOID(EFIAPI *)(VOID);

// Changes the scope; EFI_INVALID_PARAMETER for an unknown one.
using FORM_BROWSER_SET_SCOPE = EFI_STATUS(EFIAPI *)(IN BROWSER_SETTING_SCOPE Scope);
using FORM_BROWSER_GET_SCOPE = BROWSER_SETTING_SCOPE(EFIAPI *)(VOID);
// Registers a key for every form shown from now on, replacing an earlier registration of its scan code;
// Action BROWSER_ACTION_UNREGISTER removes it. The browser copies KeyData and HelpString.
using FORM_BROWSER_ADD_HOT_KEY = EFI_STATUS(EFIAPI *)(IN EFI_INPUT_KEY *KeyData, IN UINT32 Action, IN UINT16 DefaultId,
                                                      IN EFI_STRING HelpString OPTIONAL);
// The hot key registered for ScanCode, or EFI_NOT_FOUND.
using FORM_BROWSER_FIND_HOT_KEY = EFI_STATUS(EFIAPI *)(IN UINT16 ScanCode, OUT UINT32 *Action, OUT UINT16 *DefaultId);
using FORM_BROWSER_REGISTER_EXIT_HANDLER = VOID(EFIAPI *)(IN FORM_BROWSER_EXIT_HANDLER Handler);
// TRUE when a question of the current scope holds a value not yet submitted.
using FORM_BROWSER_IS_DATA_MODIFIED = BOOLEAN(EFIAPI *)(VOID);
// Carries out browser actions (discard, defaults, submit, exit) on the current scope, as a hot key would.
using FORM_BROWSER_EXECUTE_ACTION = EFI_STATUS(EFIAPI *)(IN UINT32 Action, IN UINT16 DefaultId);
// The form set and form being shown, or EFI_NOT_READY when none is.
using FORM_BROWSER_GET_CURRENT_FORM = EFI_STATUS(EFIAPI *)(OUT EFI_GUID *FormSetGuid, OUT EFI_FORM_ID *FormId);
// The number of SendForm calls in progress (nested calls from callbacks count).
using FORM_BROWSER_GET_NESTING = UINTN(EFIAPI *)(VOID);
// Records that a setting needs a reset to take effect, as a submitted reset-required question does.
using FORM_BROWSER_SET_RESET_REQUIRED = VOID(EFIAPI *)(VOID);
// TRUE when a reset-required question was submitted since the browser started.
using FORM_BROWSER_NEEDS_RESET = BOOLEAN(EFIAPI *)(VOID);

struct FORM_BROWSER_EXTENSION_PROTOCOL {
  FORM_BROWSER_SET_SCOPE SetScope;                         // 0
  FORM_BROWSER_GET_SCOPE GetScope;                         // 1
  FORM_BROWSER_ADD_HOT_KEY AddHotKey;                      // 2
  FORM_BROWSER_FIND_HOT_KEY FindHotKey;                    // 3
  FORM_BROWSER_REGISTER_EXIT_HANDLER RegisterExitHandler;  // 4
  FORM_BROWSER_IS_DATA_MODIFIED IsDataModified;            // 5
  FORM_BROWSER_EXECUTE_ACTION ExecuteAction;               // 6
  FORM_BROWSER_GET_CURRENT_FORM GetCurrentForm;            // 7
  FORM_BROWSER_GET_NESTING GetNesting;                     // 8
  FORM_BROWSER_SET_RESET_REQUIRED SetResetRequired;        // 9
  FORM_BROWSER_NEEDS_RESET NeedsReset;                     // 10
};
static_assert(OFFSET_OF(FORM_BROWSER_EXTENSION_PROTOCOL, NeedsReset) == 10 * sizeof(VOID *));

inline constinit EFI_GUID gFormBrowserExtensionProtocolGuid = {
    0xa770c357, 0xb693, 0x4e6d, {0xa6, 0xcf, 0xd2, 0x1c, 0x72, 0x8e, 0x55, 0x0b}};
