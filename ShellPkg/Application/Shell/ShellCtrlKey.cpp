/*
 * Turns Ctrl-C into a signal on the shell protocol's ExecutionBreak event and Ctrl-S into the
 * OutputPaused flag; other keys just return success.
 */
#include <Library/UefiBootServicesTableLib.h>

#include "Shell.h"

namespace {

constexpr CHAR16 kCtrlC = 3;
constexpr CHAR16 kCtrlS = 19;

// The whole shift state is compared, so Ctrl together with Shift, Alt or the other Ctrl key does
// not match.
bool WithCtrl(const EFI_KEY_DATA *Key) {
  const UINT32 Shift = Key->KeyState.KeyShiftState;
  return Shift == (EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED) ||
         Shift == (EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED);
}

}  // namespace

EFI_STATUS EFIAPI ShellCtrlKeyNotify(IN EFI_KEY_DATA *KeyData) {
  const CHAR16 Char = KeyData->Key.UnicodeChar;
  if ((Char == u'c' && WithCtrl(KeyData)) || Char == kCtrlC) {
    if (mShellProtocol.ExecutionBreak == nullptr) {
      return EFI_UNSUPPORTED;
    }
    return gBS->SignalEvent(mShellProtocol.ExecutionBreak);
  }
  if ((Char == u's' && WithCtrl(KeyData)) || Char == kCtrlS) {
    ShellInfoObject.OutputPaused = TRUE;
  }
  return EFI_SUCCESS;
}
