// EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL: keys with shift and toggle state, and key notifications.
#pragma once

#include "Protocol/SimpleTextIn.h"

using EFI_KEY_TOGGLE_STATE = UINT8;

// The state of the modifier and lock keys at the time of the key press. Each field has its own
// valid bit, and without it the other bits of that field say nothing.
struct EFI_KEY_STATE {
  UINT32 KeyShiftState;
  EFI_KEY_TOGGLE_STATE KeyToggleState;
};

// Serves both as the key that is read and as the pattern for a notification.
struct EFI_KEY_DATA {
  EFI_INPUT_KEY Key;
  EFI_KEY_STATE KeyState;
};

// Must be set for the bits below to count: 0x80000003 means both shift keys are down, while 0
// means the device does not report shift state.
inline constexpr UINT32 EFI_SHIFT_STATE_VALID = 0x80000000;
inline constexpr UINT32 EFI_RIGHT_SHIFT_PRESSED = 0x00000001;
inline constexpr UINT32 EFI_LEFT_SHIFT_PRESSED = 0x00000002;
inline constexpr UINT32 EFI_RIGHT_CONTROL_PRESSED = 0x00000004;
inline constexpr UINT32 EFI_LEFT_CONTROL_PRESSED = 0x00000008;
inline constexpr UINT32 EFI_RIGHT_ALT_PRESSED = 0x00000010;
inline constexpr UINT32 EFI_LEFT_ALT_PRESSED = 0x00000020;
inline constexpr UINT32 EFI_RIGHT_LOGO_PRESSED = 0x00000040;
inline constexpr UINT32 EFI_LEFT_LOGO_PRESSED = 0x00000080;
inline constexpr UINT32 EFI_MENU_KEY_PRESSED = 0x00000100;
inline constexpr UINT32 EFI_SYS_REQ_PRESSED = 0x00000200;

// The same rule for the toggle byte: 0x86 is valid, with Num Lock (0x02) and Caps Lock (0x04) on.
inline constexpr EFI_KEY_TOGGLE_STATE EFI_TOGGLE_STATE_VALID = 0x80;
// Asks through SetState for partial keystrokes, such as a shift key pressed alone, which come with
// both the scan code and the character zero.
inline constexpr EFI_KEY_TOGGLE_STATE EFI_KEY_STATE_EXPOSED = 0x40;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_SCROLL_LOCK_ACTIVE = 0x01;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_NUM_LOCK_ACTIVE = 0x02;
inline constexpr EFI_KEY_TOGGLE_STATE EFI_CAPS_LOCK_ACTIVE = 0x04;

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL;

using EFI_INPUT_RESET_EX = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This,
                                                IN BOOLEAN ExtendedVerification);
using EFI_INPUT_READ_KEY_EX = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This,
                                                   OUT EFI_KEY_DATA *KeyData);
using EFI_SET_STATE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This,
                                           IN EFI_KEY_TOGGLE_STATE *KeyToggleState);
using EFI_KEY_NOTIFY_FUNCTION = EFI_STATUS(EFIAPI *)(IN EFI_KEY_DATA *KeyData);
using EFI_REGISTER_KEYSTROKE_NOTIFY = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This,
                                                           IN EFI_KEY_DATA *KeyData,
                                                           IN EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction,
                                                           OUT VOID **NotifyHandle);
using EFI_UNREGISTER_KEYSTROKE_NOTIFY = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This,
                                                             IN VOID *NotificationHandle);

struct EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL {
  EFI_INPUT_RESET_EX Reset;
  // Does not wait; EFI_NOT_READY means no key is pending, though KeyState may still be filled in.
  EFI_INPUT_READ_KEY_EX ReadKeyStrokeEx;
  EFI_EVENT WaitForKeyEx;
  // Sets all the locks at once, so include those that should stay on. EFI_TOGGLE_STATE_VALID must
  // be set in the byte.
  EFI_SET_STATE SetState;
  // The function is called when the pressed key matches KeyData; a shift or toggle state of zero
  // there matches any state. Keep NotifyHandle, the only way to remove the registration.
  EFI_REGISTER_KEYSTROKE_NOTIFY RegisterKeyNotify;
  // An image must call this before it unloads, or a later key press would call into freed code.
  EFI_UNREGISTER_KEYSTROKE_NOTIFY UnregisterKeyNotify;
};

inline constinit EFI_GUID gEfiSimpleTextInputExProtocolGuid = {
    0xdd9e7534, 0x7762, 0x4698, {0x8c, 0x14, 0xf5, 0x85, 0x17, 0xa6, 0x25, 0xaa}};
