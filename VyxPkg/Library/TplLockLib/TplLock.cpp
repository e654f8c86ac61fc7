/*
 * Implements a lock by raising the task priority level: acquiring saves the old level in the lock
 * and releasing restores it, so nested locks must be released in reverse order.
 */
#include <Library/TplLockLib.h>

#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

VOID EFIAPI AcquireTplLock(IN TPL_LOCK *Lock) {
  ASSERT_TEXT(Lock->Lock == EfiLockReleased, "Lock->Lock == EfiLockReleased");
  Lock->SavedTpl = gBS->RaiseTPL(Lock->LockTpl);
  Lock->Lock = EfiLockAcquired;
}

EFI_STATUS EFIAPI TryAcquireTplLock(IN TPL_LOCK *Lock) {
  ASSERT_TEXT(Lock->Lock != EfiLockUninitialized, "Lock->Lock != EfiLockUninitialized");
  // Refused before the raise, so the holder's SavedTpl is not overwritten.
  if (Lock->Lock == EfiLockAcquired) {
    return EFI_ACCESS_DENIED;
  }
  Lock->SavedTpl = gBS->RaiseTPL(Lock->LockTpl);
  Lock->Lock = EfiLockAcquired;
  return EFI_SUCCESS;
}

VOID EFIAPI ReleaseTplLock(IN TPL_LOCK *Lock) {
  ASSERT_TEXT(Lock->Lock == EfiLockAcquired, "Lock->Lock == EfiLockAcquired");
  // Released first: a notification that runs as the level drops finds the lock free.
  Lock->Lock = EfiLockReleased;
  gBS->RestoreTPL(Lock->SavedTpl);
}
