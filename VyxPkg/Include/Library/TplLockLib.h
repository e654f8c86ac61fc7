// A lock that works by raising the task priority level: no threads exist, so holding it keeps every
// notification at or below its level from running until the release. No nesting, no owner.
#pragma once

#include <Uefi.h>

enum TPL_LOCK_STATE : UINT32 { EfiLockUninitialized = 0, EfiLockReleased = 1, EfiLockAcquired = 2 };

struct TPL_LOCK {
  UINTN LockTpl;   // the level acquiring raises to
  UINTN SavedTpl;  // the level saved at acquisition, restored at release
  TPL_LOCK_STATE Lock;
};

// The form of every lock in the system: a released global at TPL_NOTIFY.
constexpr TPL_LOCK TplLockAtNotify() {
  return {TPL_NOTIFY, TPL_APPLICATION, EfiLockReleased};
}

VOID EFIAPI AcquireTplLock(IN TPL_LOCK *Lock);
VOID EFIAPI ReleaseTplLock(IN TPL_LOCK *Lock);
// EFI_ACCESS_DENIED, without waiting, when the lock is held already.
EFI_STATUS EFIAPI TryAcquireTplLock(IN TPL_LOCK *Lock);

// Holds a lock for a scope, so that no return path leaves the level raised.
class TplLockGuard {
 public:
  explicit TplLockGuard(TPL_LOCK &Lock) : Lock_(Lock) { AcquireTplLock(&Lock_); }
  ~TplLockGuard() { ReleaseTplLock(&Lock_); }
  TplLockGuard(const TplLockGuard &) = delete;
  TplLockGuard &operator=(const TplLockGuard &) = delete;

 private:
  TPL_LOCK &Lock_;
};
