/*
 * Turns function keys and Ctrl keys into calls of the running editor's commands. Function keys
 * index a private copy of the menu rows, while Ctrl keys index a table that stays the caller's.
 * Both tables must be set before their keys can do anything; until then a key finds no command and
 * nothing is called.
 */
#include <Library/BaseMemoryLib.h>

#include "EditorShared.h"

namespace {

constinit EDITOR_MENU_ROW *mMenuItems = nullptr;
constinit UINTN mNumItems = 0;
// Not copied and not reset by EditorMenuBarCleanup, so the table must outlive every dispatch.
constinit CONST EDITOR_MENU_FUNCTION *mControlTable = nullptr;

constexpr UINT32 kCtrl = EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED;

// The slot of a key, 0 for none: the control code itself, or the letter with only Ctrl reported.
UINTN ControlSlot(IN CONST EFI_KEY_DATA *KeyData) {
  const UINT32 State = KeyData->KeyState.KeyShiftState;
  const CHAR16 Char = KeyData->Key.UnicodeChar;
  if ((State & EFI_SHIFT_STATE_VALID) != 0 && State != EFI_SHIFT_STATE_VALID) {
    if ((State & kCtrl) == 0 || (State & ~(kCtrl | EFI_SHIFT_STATE_VALID)) != 0) {
      return 0;
    }
    if (Char >= u'a' && Char <= u'z') {
      return Char - u'a' + 1;
    }
    if (Char >= u'A' && Char <= u'Z') {
      return Char - u'A' + 1;
    }
    return 0;
  }
  // Backspace (8), Tab (9) and Enter (13) are control codes too and yield those slots here; a
  // command placed there would take the plain key.
  return Char < EDITOR_CONTROL_SLOTS ? Char : 0;
}

}  // namespace

BOOLEAN EditorKeyHasCommandModifier(IN CONST EFI_KEY_DATA *Key) {
  const UINT32 State = Key->KeyState.KeyShiftState;
  // The modifier bits count only when the valid bit is set.
  return (State & EFI_SHIFT_STATE_VALID) != 0 &&
         (State & ~(EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED)) != 0;
}

EFI_STATUS EditorMenuBarInit(IN CONST EDITOR_MENU_ROW *Items) {
  EditorMenuBarCleanup();
  UINTN Count = 0;
  while (Items[Count].Function != nullptr) {
    Count++;
  }
  // The spare zeroed row keeps the table ended by a row without a function, and the size above
  // zero for an empty menu.
  mMenuItems = static_cast<EDITOR_MENU_ROW *>(PoolAllocZero((Count + 1) * sizeof(EDITOR_MENU_ROW)));
  if (mMenuItems == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(mMenuItems, Items, Count * sizeof(EDITOR_MENU_ROW));
  mNumItems = Count;
  return EFI_SUCCESS;
}

EFI_STATUS EditorControlKeyInit(IN CONST EDITOR_MENU_FUNCTION *Table) {
  mControlTable = Table;
  return EFI_SUCCESS;
}

VOID EditorMenuBarCleanup() {
  if (mMenuItems != nullptr) {
    PoolFree(mMenuItems);
    mMenuItems = nullptr;
  }
  mNumItems = 0;
}

EFI_STATUS EditorMenuBarDispatchFunctionKey(IN CONST EFI_INPUT_KEY *Key) {
  const UINTN Index = UINTN(Key->ScanCode) - SCAN_F1;
  // A scan code below F1 wraps Index to a huge value and is refused. F3 lies two above F1 and gets
  // row 2; after cleanup the count is 0, so no key reaches the freed rows.
  if (Key->ScanCode < SCAN_F1 || Index >= mNumItems) {
    EditorStatusBarSetString(u"Unknown Command");
    return EFI_SUCCESS;
  }
  return mMenuItems[Index].Function();
}

EFI_STATUS EditorMenuBarDispatchControlKey(IN CONST EFI_KEY_DATA *KeyData) {
  const UINTN Slot = ControlSlot(KeyData);
  if (Slot == 0 || mControlTable == nullptr || mControlTable[Slot] == nullptr) {
    return EFI_NOT_FOUND;
  }
  mControlTable[Slot]();
  return EFI_SUCCESS;
}
