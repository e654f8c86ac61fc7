// The lock against the host machine's real task priority levels and event dispatch.
#include <Library/TplLockLib.h>

#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include "AssertionCapture.h"
#include "Core/Machine.h"
#include "FakeMachine.h"

namespace {

constinit TPL_LOCK mLock = TplLockAtNotify();
TPL_LOCK_STATE mSeenByNotify = EfiLockUninitialized;

VOID EFIAPI SeeLock(EFI_EVENT, VOID *) {
  mSeenByNotify = mLock.Lock;
}

class TplLock : public testing::Test {
 protected:
  TplLock() {
    FakeMachine::Get().Reset();  // the debug UART for assertion reports
    gBS = Machine.BootServices();
  }
  hostfw::Machine Machine;
};

TEST_F(TplLock, ANotificationSignalledWhileHeldRunsAtReleaseAndFindsTheLockFree) {
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SeeLock, nullptr, &Event), EFI_SUCCESS);
  AcquireTplLock(&mLock);
  EXPECT_EQ(mLock.SavedTpl, TPL_APPLICATION);
  EXPECT_EQ(mLock.Lock, EfiLockAcquired);
  ASSERT_EQ(gBS->SignalEvent(Event), EFI_SUCCESS);
  EXPECT_EQ(mSeenByNotify, EfiLockUninitialized);
  ReleaseTplLock(&mLock);
  EXPECT_EQ(mSeenByNotify, EfiLockReleased);
  EXPECT_EQ(gBS->RaiseTPL(TPL_HIGH_LEVEL), TPL_APPLICATION);
  gBS->RestoreTPL(TPL_APPLICATION);
  gBS->CloseEvent(Event);
}

TEST_F(TplLock, AcquiringTwiceOrReleasingAFreeLockIsAnAssertion) {
  AssertionCapture Capture;
  ReleaseTplLock(&mLock);
  AcquireTplLock(&mLock);
  TPL_LOCK Other = TplLockAtNotify();
  Other.Lock = EfiLockAcquired;
  AcquireTplLock(&Other);
  EXPECT_EQ(Capture.Expressions(),
            (std::vector<std::string>{"Lock->Lock == EfiLockAcquired", "Lock->Lock == EfiLockReleased"}));
  mLock.Lock = EfiLockAcquired;
  ReleaseTplLock(&mLock);
  gBS->RestoreTPL(TPL_APPLICATION);
}

TEST_F(TplLock, TryingAHeldLockIsRefusedWithoutWaiting) {
  ASSERT_EQ(TryAcquireTplLock(&mLock), EFI_SUCCESS);
  EXPECT_EQ(mLock.Lock, EfiLockAcquired);
  EXPECT_EQ(TryAcquireTplLock(&mLock), EFI_ACCESS_DENIED);
  ReleaseTplLock(&mLock);
  EXPECT_EQ(gBS->RaiseTPL(TPL_HIGH_LEVEL), TPL_APPLICATION);
  gBS->RestoreTPL(TPL_APPLICATION);
}

}  // namespace
