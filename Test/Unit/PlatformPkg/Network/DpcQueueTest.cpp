// Deferred procedure calls: the order and level they run at, and what a dispatch leaves queued.
#include <DpcQueue.h>
#include <Library/UefiBootServicesTableLib.h>
#include <gtest/gtest.h>

#include <string>

#include "Core/Machine.h"

namespace {

// The queued procedures are plain functions that the tests queue with a null context, so they
// reach the running test's record and queue through gTrace.
struct Trace {
  std::string Calls;
  DPC_PROTOCOL *Dpc = nullptr;
};

Trace *gTrace = nullptr;

// RaiseTPL returns the level it leaves, which is how the current level is read. The raise goes to
// the highest level because raising to one below the current level is not allowed.
EFI_TPL CurrentTpl() {
  const EFI_TPL Level = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Level);
  return Level;
}

// Each call notes its name and the level it runs at.
template <char Name>
VOID EFIAPI Note(VOID *) {
  // A call named a that runs at TPL_CALLBACK adds "a8 ". The levels seen here are 4 for
  // application, 8 for callback and 16 for notify.
  gTrace->Calls += Name;
  gTrace->Calls += std::to_string(CurrentTpl());
  gTrace->Calls += ' ';
}

// Queues a further call from inside a dispatch, at the level the dispatch is still to reach.
VOID EFIAPI QueueMore(VOID *) {
  gTrace->Calls += "q ";
  gTrace->Dpc->QueueDpc(gTrace->Dpc, TPL_CALLBACK, Note<'m'>, nullptr);
}

VOID EFIAPI QueueFromNotify(EFI_EVENT, VOID *) {
  gTrace->Dpc->QueueDpc(gTrace->Dpc, TPL_CALLBACK, Note<'n'>, nullptr);
}

class DpcQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    // This sets gBS, which CurrentTpl and the tests use, so it comes before anything that needs
    // boot services.
    ASSERT_EQ(UefiBootServicesTableLibConstructor(Machine.FirmwareImage(), Machine.SystemTable()), EFI_SUCCESS);
    ASSERT_EQ(DpcQueueInitialize(&Dpc), EFI_SUCCESS);
    Calls.Dpc = &Dpc;
    gTrace = &Calls;
  }

  EFI_STATUS Queue(EFI_TPL Level, EFI_DPC_PROCEDURE Procedure) { return Dpc.QueueDpc(&Dpc, Level, Procedure, nullptr); }

  hostfw::Machine Machine;
  DPC_PROTOCOL Dpc{};
  Trace Calls;
};

TEST_F(DpcQueueTest, HigherLevelsFirstEachInQueueOrderAtItsOwnLevel) {
  ASSERT_EQ(Queue(TPL_CALLBACK, Note<'a'>), EFI_SUCCESS);
  ASSERT_EQ(Queue(TPL_NOTIFY, Note<'b'>), EFI_SUCCESS);
  ASSERT_EQ(Queue(TPL_CALLBACK, Note<'c'>), EFI_SUCCESS);
  ASSERT_EQ(Queue(TPL_CALLBACK, QueueMore), EFI_SUCCESS);
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_SUCCESS);
  // b was queued second but runs first, at 16. The callback calls keep their order, and m, queued
  // while the dispatch was running, is still reached by it.
  EXPECT_EQ(Calls.Calls, "b16 a8 c8 q m8 ");
  EXPECT_EQ(CurrentTpl(), TPL_APPLICATION);
  // An empty queue is reported as not found, which also shows that nothing was left over.
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_NOT_FOUND);
}

TEST_F(DpcQueueTest, CallsBelowTheCallersLevelWaitForALowerDispatch) {
  ASSERT_EQ(Queue(TPL_APPLICATION, Note<'a'>), EFI_SUCCESS);
  ASSERT_EQ(Queue(TPL_CALLBACK, Note<'c'>), EFI_SUCCESS);
  const EFI_TPL Saved = gBS->RaiseTPL(TPL_CALLBACK);
  // At callback level c may run but a, queued for level 4, may not, since a dispatch cannot lower
  // its caller's level. It succeeds because one call ran.
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_SUCCESS);
  gBS->RestoreTPL(Saved);
  EXPECT_EQ(Calls.Calls, "c8 ");
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_SUCCESS);
  EXPECT_EQ(Calls.Calls, "c8 a4 ");
}

TEST_F(DpcQueueTest, ANotificationAtNotifyQueuesWorkForTheNextDispatch) {
  EFI_EVENT Event = nullptr;
  ASSERT_EQ(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, QueueFromNotify, nullptr, &Event), EFI_SUCCESS);
  ASSERT_EQ(gBS->SignalEvent(Event), EFI_SUCCESS);
  // The notification has only queued its call; the call itself waits for a dispatch.
  EXPECT_EQ(Calls.Calls, "");
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_SUCCESS);
  EXPECT_EQ(Calls.Calls, "n8 ");
  gBS->CloseEvent(Event);
}

TEST_F(DpcQueueTest, RefusesLevelsOutsideTheRangeAndMissingProcedures) {
  EXPECT_EQ(Queue(TPL_APPLICATION - 1, Note<'a'>), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Queue(TPL_HIGH_LEVEL + 1, Note<'a'>), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Queue(TPL_CALLBACK, nullptr), EFI_INVALID_PARAMETER);
  // A refused call must leave nothing in the queue.
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_NOT_FOUND);
}

// More calls than one batch of entries holds are all kept, in order.
TEST_F(DpcQueueTest, ALongQueueGrowsAndKeepsItsOrder) {
  for (int Index = 0; Index < 200; ++Index) {
    // Alternating two names makes a lost or swapped entry show up in the text.
    ASSERT_EQ(Queue(TPL_CALLBACK, Index % 2 == 0 ? Note<'e'> : Note<'o'>), EFI_SUCCESS);
  }
  EXPECT_EQ(Dpc.DispatchDpc(&Dpc), EFI_SUCCESS);
  std::string Expected;
  for (int Index = 0; Index < 200; ++Index) {
    Expected += Index % 2 == 0 ? "e8 " : "o8 ";
  }
  EXPECT_EQ(Calls.Calls, Expected);
}

}  // namespace
