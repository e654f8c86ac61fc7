/*
 * Checks the event, timer, priority-level and watchdog boot services of the host machine against
 * virtual time. Most tests create events whose notification is Record, which appends the probe's
 * name and the current level to the fixture's log; the tests then compare that log to judge order
 * and count. Stall and WaitForEvent move the clock, so minutes pass without real waiting. Calls
 * expected to end the firmware go through machine.Run, which reports how the run ended. Timer
 * intervals are in 100 ns units, Stall takes microseconds and the watchdog takes seconds.
 */
#include "MachineTest.h"

#include <string>
#include <vector>

namespace hostfw::test {
namespace {

class EventsTest : public MachineTest {
 protected:
  // Every notification appends its event's name and the level it ran at.
  struct Probe {
    // The event keeps only a pointer to its probe, so a probe has to outlive every signal of its
    // event.
    EventsTest *test;
    std::string name;
  };

  static void EFIAPI Record(EFI_EVENT, VOID *context) {
    auto *probe = static_cast<Probe *>(context);
    // Raising to the top level returns the level in force before, which is how the current one is
    // read; it is restored at once so the notification goes on undisturbed.
    EFI_TPL level = probe->test->bs->RaiseTPL(TPL_HIGH_LEVEL);
    probe->test->bs->RestoreTPL(level);
    probe->test->log.push_back(probe->name + "@" + std::to_string(level));
  }

  EFI_EVENT Make(UINT32 type, EFI_TPL tpl, Probe *probe) {
    EFI_EVENT event = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_EQ(bs->CreateEvent(type, tpl, Record, probe, &event), EFI_SUCCESS);
    return event;
  }

  std::vector<std::string> log;
};

TEST_F(EventsTest, CreateEventRefusesBadCombinations) {
  EFI_EVENT event = nullptr;
  struct Case {
    UINT32 type;
    EFI_TPL tpl;
    EFI_EVENT_NOTIFY notify;
  };
  // One rule broken per row: both notify kinds at once, a signal event without a function, a level
  // too high for notifications, a level that is none of the defined ones, and an unknown type.
  const Case bad[] = {
      {EVT_NOTIFY_SIGNAL | EVT_NOTIFY_WAIT, TPL_CALLBACK, Record},
      {EVT_NOTIFY_SIGNAL, TPL_CALLBACK, nullptr},
      {EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL, Record},
      {EVT_NOTIFY_SIGNAL, 5, Record},
      {0x00000400, TPL_CALLBACK, Record},
  };
  for (const Case &c : bad) {
    EXPECT_EQ(bs->CreateEvent(c.type, c.tpl, c.notify, nullptr, &event), EFI_INVALID_PARAMETER) << c.type;
  }
  EXPECT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // The Ex form takes the group as an argument of its own and refuses this older type, which
  // already implies one.
  EXPECT_EQ(bs->CreateEventEx(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, Record, nullptr, &kGroup, &event),
            EFI_INVALID_PARAMETER);
  // A refused creation must not leave a half-made event behind.
  EXPECT_EQ(machine.GetEvents().Count(), 0u);
}

TEST_F(EventsTest, NotificationsWaitForTheLevelToDropAndRunHighestFirst) {
  Probe callback{this, "callback"};
  Probe notify{this, "notify"};
  Probe callback2{this, "callback2"};
  EFI_EVENT a = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &callback);
  EFI_EVENT b = Make(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, &notify);
  EFI_EVENT c = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &callback2);

  // At the top level nothing can be delivered, so all four signals queue up.
  const EFI_TPL old = bs->RaiseTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(old, TPL_APPLICATION);
  EXPECT_EQ(bs->SignalEvent(a), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(b), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(c), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(a), EFI_SUCCESS);  // already pending: runs once
  EXPECT_TRUE(log.empty());
  bs->RestoreTPL(TPL_NOTIFY);
  EXPECT_TRUE(log.empty());  // a TPL_NOTIFY notification waits for the level to drop below it
  bs->RestoreTPL(TPL_CALLBACK);
  EXPECT_EQ(log, (std::vector<std::string>{"notify@16"}));
  bs->RestoreTPL(old);
  // TPL_NOTIFY is 16 and TPL_CALLBACK is 8. Within a level the order is that of signalling, and
  // the second signal of a neither repeats it nor moves it behind c.
  EXPECT_EQ(log, (std::vector<std::string>{"notify@16", "callback@8", "callback2@8"}));

  // Below its level a signal runs the notification at once.
  EXPECT_EQ(bs->SignalEvent(b), EFI_SUCCESS);
  EXPECT_EQ(log.back(), "notify@16");
  for (EFI_EVENT event : {a, b, c}) {
    EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  }
}

TEST_F(EventsTest, RaisingBelowTheCurrentLevelIsAFault) {
  // Run turns the fault into a result with ended set, so the test process goes on.
  const RunResult lower = machine.Run([&] {
    const EFI_TPL old = bs->RaiseTPL(TPL_NOTIFY);
    bs->RaiseTPL(TPL_CALLBACK);
    return EFI_STATUS(old);
  });
  ASSERT_TRUE(lower.ended);
  EXPECT_EQ(lower.ended->kind, RunEndKind::Assertion);
}

TEST_F(EventsTest, RelativeTimerFiresOnceWhenItsTimeHasPassed) {
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, 10'000), EFI_SUCCESS);  // 1 ms
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);
  // 10,000 units are 1,000 microseconds, so 999 leaves the timer one short and the next Stall(1)
  // reaches it exactly.
  EXPECT_EQ(bs->Stall(999), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);
  EXPECT_EQ(bs->Stall(1), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);  // checking cleared it
  // Ten more intervals pass without a signal, since a relative timer disarms itself once it has
  // fired.
  EXPECT_EQ(bs->Stall(10'000), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);
  // The largest interval is for ever, not a wrap-around to now.
  ASSERT_EQ(bs->SetTimer(timer, TimerRelative, ~UINT64(0)), EFI_SUCCESS);
  EXPECT_EQ(bs->Stall(1'000'000), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(timer), EFI_NOT_READY);
  EXPECT_EQ(bs->CloseEvent(timer), EFI_SUCCESS);
}

TEST_F(EventsTest, PeriodicTimerKeepsFiringUntilCancelled) {
  Probe tick{this, "tick"};
  EFI_EVENT timer = Make(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &tick);
  ASSERT_EQ(bs->SetTimer(timer, TimerPeriodic, 1'000'000), EFI_SUCCESS);  // 100 ms
  for (int i = 0; i < 5; ++i) {
    bs->Stall(100'000);
  }
  EXPECT_EQ(log.size(), 5u);
  // From 500 ms this goes to 850 ms, past the ticks at 600, 700 and 800, which merge into one. The
  // next is still due at 900 ms, so another 50 ms is enough.
  bs->Stall(350'000);  // a late check fires once and keeps the phase
  EXPECT_EQ(log.size(), 6u);
  bs->Stall(50'000);
  EXPECT_EQ(log.size(), 7u);
  ASSERT_EQ(bs->SetTimer(timer, TimerCancel, 0), EFI_SUCCESS);
  bs->Stall(1'000'000);
  EXPECT_EQ(log.size(), 7u);
  // The delay types are 0 to 2; 3 is the first invalid value.
  EXPECT_EQ(bs->SetTimer(timer, EFI_TIMER_DELAY(3), 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CloseEvent(timer), EFI_SUCCESS);
}

TEST_F(EventsTest, SetTimerNeedsATimerEvent) {
  Probe probe{this, "x"};
  EFI_EVENT plain = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &probe);
  EXPECT_EQ(bs->SetTimer(plain, TimerRelative, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CloseEvent(plain), EFI_SUCCESS);
  EXPECT_EQ(bs->SetTimer(plain, TimerRelative, 1), EFI_INVALID_PARAMETER);  // closed events are refused cleanly
  EXPECT_EQ(bs->SignalEvent(plain), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CloseEvent(plain), EFI_INVALID_PARAMETER);
}

TEST_F(EventsTest, WaitForEventGivesTheIndexAndAdvancesVirtualTime) {
  EFI_EVENT slow = nullptr;
  EFI_EVENT fast = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &slow), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &fast), EFI_SUCCESS);
  // 600,000,000 units of 100 ns are 60 seconds; the fast timer takes half of that.
  ASSERT_EQ(bs->SetTimer(slow, TimerRelative, 600'000'000), EFI_SUCCESS);  // a minute
  ASSERT_EQ(bs->SetTimer(fast, TimerRelative, 300'000'000), EFI_SUCCESS);
  EFI_EVENT both[] = {slow, fast};
  // Starts at a value no wait on two events can return, so the check proves it was written.
  UINTN index = 9;
  const UINT64 start = machine.GetClock().Now();
  ASSERT_EQ(bs->WaitForEvent(2, both, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(machine.GetClock().Now() - start, 300'000'000u);
  // The first wait cleared the fast event, so this one can end only with the slow timer.
  ASSERT_EQ(bs->WaitForEvent(2, both, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  for (EFI_EVENT event : both) {
    EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  }
}

TEST_F(EventsTest, WaitForEventRefusesNotifySignalEventsAndRaisedLevels) {
  Probe probe{this, "x"};
  EFI_EVENT signal = Make(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &probe);
  EFI_EVENT timer = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &timer), EFI_SUCCESS);
  EFI_EVENT list[] = {timer, signal};
  UINTN index = 0;
  EXPECT_EQ(bs->WaitForEvent(2, list, &index), EFI_UNSUPPORTED);
  // On refusal the index names the offending event, here the second in the list.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(bs->WaitForEvent(0, list, &index), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->CheckEvent(signal), EFI_INVALID_PARAMETER);
  const EFI_TPL old = bs->RaiseTPL(TPL_CALLBACK);
  // A count of 1 leaves only the timer, so the raised level is the sole reason for the refusal:
  // waiting is allowed at TPL_APPLICATION only.
  EXPECT_EQ(bs->WaitForEvent(1, list, &index), EFI_UNSUPPORTED);
  bs->RestoreTPL(old);
  EXPECT_EQ(bs->CloseEvent(signal), EFI_SUCCESS);
  EXPECT_EQ(bs->CloseEvent(timer), EFI_SUCCESS);
}

// A wait notification that signals its event on the third check, as a polled device does.
struct Poller {
  EFI_BOOT_SERVICES *bs;
  int checks = 0;
};
void EFIAPI PollThree(EFI_EVENT event, VOID *context) {
  auto *poller = static_cast<Poller *>(context);
  if (++poller->checks == 3) {
    poller->bs->SignalEvent(event);
  }
}

TEST_F(EventsTest, WaitNotificationsRunOnEveryCheckUntilSignalled) {
  Poller poller{bs};
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, PollThree, &poller, &event), EFI_SUCCESS);
  EXPECT_EQ(bs->CheckEvent(event), EFI_NOT_READY);
  UINTN index = 1;
  // The check above was the first poll, so the wait itself has to poll twice more before the event
  // is signalled.
  ASSERT_EQ(bs->WaitForEvent(1, &event, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(poller.checks, 3);
  EXPECT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
}

struct SelfCloser {
  EFI_BOOT_SERVICES *bs;
  // Starts as a status that differs from success, so the later check also proves that the
  // notification ran.
  EFI_STATUS status = EFI_NOT_STARTED;
};
void EFIAPI CloseItself(EFI_EVENT event, VOID *context) {
  auto *closer = static_cast<SelfCloser *>(context);
  closer->status = closer->bs->CloseEvent(event);
}

TEST_F(EventsTest, ANotificationMayCloseItsOwnEvent) {
  SelfCloser closer{bs};
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CloseItself, &closer, &event), EFI_SUCCESS);
  ASSERT_EQ(bs->SetTimer(event, TimerPeriodic, 10), EFI_SUCCESS);
  // 10 microseconds are 100 units, well past the 10-unit period, so the timer fires and closes
  // itself inside its own notification.
  bs->Stall(10);
  EXPECT_EQ(closer.status, EFI_SUCCESS);
  EXPECT_EQ(machine.GetEvents().Count(), 0u);
  // The periodic timer would be due again here; closing the event must have removed it.
  bs->Stall(10);
}

TEST_F(EventsTest, SignallingOneMemberSignalsTheWholeGroup) {
  Probe first{this, "first"};
  Probe second{this, "second"};
  EFI_EVENT a = nullptr;
  EFI_EVENT b = nullptr;
  EFI_EVENT loner = nullptr;
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Record, &first, &kGroup, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, &second, &kGroup, &b), EFI_SUCCESS);
  // It shares the second probe but has no group, so a wrong signal would add another "second@16"
  // to the log.
  ASSERT_EQ(bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Record, &second, nullptr, &loner), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(a), EFI_SUCCESS);
  // One signal queues both members, and they run by level: b before a, although a was the one
  // signalled.
  EXPECT_EQ(log, (std::vector<std::string>{"second@16", "first@8"}));
  EXPECT_EQ(bs->CloseEvent(b), EFI_SUCCESS);
  EXPECT_EQ(bs->SignalEvent(a), EFI_SUCCESS);
  // With b closed the group has shrunk to a, so just one entry is added.
  EXPECT_EQ(log.size(), 3u);
  EXPECT_EQ(bs->CloseEvent(a), EFI_SUCCESS);
  EXPECT_EQ(bs->CloseEvent(loner), EFI_SUCCESS);
}

TEST_F(EventsTest, AWaitNothingCanEndIsEndedInsteadOfHanging) {
  EFI_EVENT never = nullptr;
  // Never armed and without a notification, so no passage of time can signal it.
  ASSERT_EQ(bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &never), EFI_SUCCESS);
  const RunResult result = machine.Run([&] {
    UINTN index = 0;
    return bs->WaitForEvent(1, &never, &index);
  });
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.ended->kind, RunEndKind::Assertion);
  EXPECT_NE(result.ended->detail.find("can never return"), std::string::npos);
}

TEST_F(EventsTest, TheWatchdogEndsTheRun) {
  const RunResult result = machine.Run([&] {
    std::u16string why = u"stuck";
    // The data size is in bytes with the NUL, 12 for "stuck"; this text comes back as the detail
    // of the ended run.
    EXPECT_EQ(bs->SetWatchdogTimer(300, 0x10001, (why.size() + 1) * 2, why.data()), EFI_SUCCESS);
    bs->Stall(299'000'000);
    // The first watchdog would fire at 300 seconds. With 299 gone, the following 4 seconds pass
    // only because this call replaced it.
    EXPECT_EQ(bs->SetWatchdogTimer(5, 0x10002, 0, nullptr), EFI_SUCCESS);  // re-arming restarts it
    bs->Stall(4'000'000);
    // A timeout of 0 disarms the watchdog, so the 100 seconds after it pass without ending the
    // run.
    EXPECT_EQ(bs->SetWatchdogTimer(0, 0, 0, nullptr), EFI_SUCCESS);
    bs->Stall(100'000'000);
    EXPECT_EQ(bs->SetWatchdogTimer(1, 0x10003, (why.size() + 1) * 2, why.data()), EFI_SUCCESS);
    EFI_EVENT never = nullptr;
    bs->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &never);
    UINTN index = 0;
    // The event is never signalled, but the armed watchdog is still to come, so the wait runs into
    // it and ends as Watchdog, not as an endless wait.
    return bs->WaitForEvent(1, &never, &index);
  });
  ASSERT_TRUE(result.ended);
  EXPECT_EQ(result.ended->kind, RunEndKind::Watchdog);
  EXPECT_EQ(result.ended->status, 0x10003u);
  EXPECT_EQ(result.ended->detail, "stuck");
}

}  // namespace
}  // namespace hostfw::test
