// Events, timers and task priority levels, single-threaded and deterministic. Notifications wait in one
// queue per level and run when the level drops below theirs; timers and the watchdog are checked whenever
// the machine is entered (every boot service), and time passes only in Stall and waits.
#pragma once

#include <Uefi.h>

#include "Core/Clock.h"
#include "Core/HostWakeups.h"
#include "Core/TokenTable.h"

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace hostfw {

class Events {
 public:
  // A firmware fault (an image broke a rule the firmware asserts): it must not return.
  using Fault = std::function<void(const std::string &)>;

  Events(Clock &clock, HostWakeups &wakeups, Fault fault);

  EFI_STATUS Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, const VOID *context, const EFI_GUID *group,
                    EFI_EVENT *event);
  EFI_STATUS Close(EFI_EVENT event);
  EFI_STATUS Signal(EFI_EVENT event);
  EFI_STATUS Check(EFI_EVENT event);
  EFI_STATUS Wait(UINTN count, EFI_EVENT *events, UINTN *index);
  EFI_STATUS SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime);
  void SignalGroup(const EFI_GUID &group);

  EFI_TPL Raise(EFI_TPL newTpl);
  void Restore(EFI_TPL oldTpl);
  EFI_TPL Current() const { return tpl_; }
  // Lowers the level without running what waits: only while unwinding, when nothing may run.
  void DropTo(EFI_TPL level) { tpl_ = level; }

  // Signals the timers that are due; called on every entry into the machine, so the common case (nothing
  // due) is decided inline.
  void CheckTimers() {
    const UINT64 now = clock_.Now();
    if ((!timers_.empty() && timers_.begin()->first <= now) || (watchdogDue_ && *watchdogDue_ <= now)) {
      FireDue(now);
    }
  }
  void Stall(UINTN microseconds);
  // Timeout in seconds; 0 stops the watchdog. When it fires, onWatchdog runs (and must not return).
  void SetWatchdog(UINTN seconds, std::function<void()> onWatchdog);
  // Stops every timer and the watchdog (after ExitBootServices).
  void StopTimers();

  bool IsEvent(EFI_EVENT event) const;
  std::size_t Count() const { return events_.Size(); }
  // Told when an event is closed, so that protocol notifications on it go too.
  void OnClose(std::function<void(EFI_EVENT)> onClose) { onClose_ = std::move(onClose); }

  // A timer tick: the period of a periodic timer set with 0, and the step of an idle virtual wait.
  static constexpr UINT64 kTick = 100'000;

 private:
  struct Event {
    UINT32 type;
    EFI_TPL notifyTpl;
    EFI_EVENT_NOTIFY notify;
    VOID *context;
    std::optional<EFI_GUID> group;
    bool signaled = false;
    bool queued = false;
    UINT64 due = 0;  // when armed
    UINT64 period = 0;
    bool armed = false;
  };

  void FireDue(UINT64 now);
  Event *Find(EFI_EVENT event);
  void SignalOne(EFI_EVENT token, Event &event);
  void Queue(EFI_EVENT token, Event &event);
  void DispatchAbove(EFI_TPL level);
  void Disarm(EFI_EVENT token, Event &event);
  void Idle();

  Clock &clock_;
  HostWakeups &wakeups_;
  Fault fault_;
  TokenTable<Event> events_;
  std::array<std::deque<EFI_EVENT>, TPL_HIGH_LEVEL + 1> queues_;
  std::set<std::pair<UINT64, EFI_EVENT>> timers_;  // (due, event) of armed timers
  EFI_TPL tpl_ = TPL_APPLICATION;
  std::optional<UINT64> watchdogDue_;
  std::function<void()> onWatchdog_;
  std::function<void(EFI_EVENT)> onClose_;
};

}  // namespace hostfw
