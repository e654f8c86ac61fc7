// The browser extension: hot keys (copied, since callers free what they pass), the scope of changes, and
// whether a reset is needed.
#include "Browser.h"
#include "Storage.h"

namespace Browser {
namespace {

// Values above SystemLevel are refused, so the stored scope stays within the enumeration that
// IsDataModified compares against.
EFI_STATUS EFIAPI SetScope(IN BROWSER_SETTING_SCOPE Scope) {
  if (Scope > SystemLevel) {
    return EFI_INVALID_PARAMETER;
  }
  gState->Scope = Scope;
  return EFI_SUCCESS;
}

BROWSER_SETTING_SCOPE EFIAPI GetScope(VOID) {
  return gState->Scope;
}

// Gives the key's index in the list, or -1 when there is none; the result is signed because index
// 0 is a valid hit. Only the scan code is compared, so the list holds at most one key for each
// scan code.
INTN FindKey(UINT16 ScanCode) {
  for (UINTN Index = 0; Index < gState->HotKeys.Count(); ++Index) {
    if (gState->HotKeys[Index]->Key.ScanCode == ScanCode) {
      return INTN(Index);
    }
  }
  return -1;
}

// Adds, replaces or removes the key with this scan code. BROWSER_ACTION_UNREGISTER removes it;
// another action replaces an existing entry in place or appends a new one.
EFI_STATUS EFIAPI AddHotKey(IN EFI_INPUT_KEY *KeyData, IN UINT32 Action, IN UINT16 DefaultId,
                            IN EFI_STRING HelpString) {
  if (KeyData == nullptr || KeyData->ScanCode == 0) {
    return EFI_INVALID_PARAMETER;
  }
  const INTN Found = FindKey(KeyData->ScanCode);
  if (Action == BROWSER_ACTION_UNREGISTER) {
    if (Found < 0) {
      return EFI_NOT_FOUND;
    }
    HotKey *Key = gState->HotKeys[UINTN(Found)];
    // Closes the gap by moving later pointers down one place: removing index 0 of A, B, C leaves
    // B, C, C, and the copy below keeps the first two.
    for (UINTN Index = UINTN(Found); Index + 1 < gState->HotKeys.Count(); ++Index) {
      gState->HotKeys[Index] = gState->HotKeys[Index + 1];
    }
    // The array holds pointers only: keep all but the last slot, which the shift emptied.
    Array<HotKey *> Kept;
    for (UINTN Index = 0; Index + 1 < gState->HotKeys.Count(); ++Index) {
      if (!Kept.Append(gState->HotKeys[Index])) {
        return EFI_OUT_OF_RESOURCES;
      }
    }
    gState->HotKeys.Release();
    gState->HotKeys = Kept;
    // The key is freed only after the list has stopped pointing at it.
    Free(Key->Help);
    Free(Key);
    return EFI_SUCCESS;
  }
  // The text is cut at 256 characters. The extra zeroed character ends it, and a null HelpString
  // becomes an empty text.
  const UINTN HelpLength = HelpString == nullptr ? 0 : StrnLenS(HelpString, 256);
  CHAR16 *Help = static_cast<CHAR16 *>(AllocateZero((HelpLength + 1) * sizeof(CHAR16)));
  if (Help == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Copy(Help, HelpString, HelpLength * sizeof(CHAR16));
  HotKey *Key = Found >= 0 ? gState->HotKeys[UINTN(Found)] : static_cast<HotKey *>(AllocateZero(sizeof(HotKey)));
  // Only a new key can end up here, since a listed one is not null; freeing Key therefore cannot
  // release an entry still in the list.
  if (Key == nullptr || (Found < 0 && !gState->HotKeys.Append(Key))) {
    Free(Help);
    Free(Key);
    return EFI_OUT_OF_RESOURCES;
  }
  // The old text goes only now, when nothing can fail any more, so a failed allocation leaves an
  // existing registration as it was.
  Free(Key->Help);
  Key->Key = *KeyData;
  Key->Help = Help;
  Key->Record.Signature = BROWSER_HOT_KEY_RECORD_SIGNATURE;
  // The record points at the copies inside this HotKey, so it stays usable after the caller's key
  // data is gone.
  Key->Record.KeyData = &Key->Key;
  Key->Record.Action = Action;
  Key->Record.DefaultId = DefaultId;
  Key->Record.HelpString = Help;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FindHotKey(IN UINT16 ScanCode, OUT UINT32 *Action, OUT UINT16 *DefaultId) {
  const INTN Found = FindKey(ScanCode);
  if (Found < 0) {
    return EFI_NOT_FOUND;
  }
  if (Action != nullptr) {
    *Action = gState->HotKeys[UINTN(Found)]->Record.Action;
  }
  if (DefaultId != nullptr) {
    *DefaultId = gState->HotKeys[UINTN(Found)]->Record.DefaultId;
  }
  return EFI_SUCCESS;
}

VOID EFIAPI RegisterExitHandler(IN FORM_BROWSER_EXIT_HANDLER Handler) {
  gState->ExitHandler = Handler;
}

// At SystemLevel the walk goes from the current session outwards through Outer and stops at the
// first change; at a narrower scope only the current session is looked at.
BOOLEAN EFIAPI IsDataModified(VOID) {
  for (Session *S = gState->Current; S != nullptr; S = S->Outer) {
    if (StoragesChanged(S->Set)) {
      return TRUE;
    }
    if (gState->Scope != SystemLevel) {
      break;
    }
  }
  return FALSE;
}

EFI_STATUS EFIAPI ExecuteAction(IN UINT32 Action, IN UINT16 DefaultId) {
  return gState->Current == nullptr ? EFI_NOT_READY : ExecuteActions(*gState->Current, Action, DefaultId);
}

EFI_STATUS EFIAPI GetCurrentForm(OUT EFI_GUID *FormSetGuid, OUT EFI_FORM_ID *FormId) {
  Session *S = gState->Current;
  if (S == nullptr) {
    return EFI_NOT_READY;
  }
  if (FormSetGuid != nullptr) {
    *FormSetGuid = S->Set.Guid;
  }
  // S->Form is an index into Forms, not an id, so it is translated here.
  if (FormId != nullptr) {
    *FormId = S->Set.Forms[S->Form].Id;
  }
  return EFI_SUCCESS;
}

UINTN EFIAPI GetNesting(VOID) {
  return gState->Nesting;
}
VOID EFIAPI SetResetRequired(VOID) {
  gState->ResetRequired = true;
}
BOOLEAN EFIAPI NeedsReset(VOID) {
  return gState->ResetRequired;
}

}  // namespace

void InitializeExtension(FORM_BROWSER_EXTENSION_PROTOCOL *Extension) {
  *Extension = {SetScope,      GetScope,       AddHotKey,  FindHotKey,       RegisterExitHandler, IsDataModified,
                ExecuteAction, GetCurrentForm, GetNesting, SetResetRequired, NeedsReset};
}

}  // namespace Browser
