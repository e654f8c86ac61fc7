/*
 * Runs events, timers, a watchdog and task priority levels against one clock that counts in units
 * of 100 ns. A signal either marks an event or queues its notification by level, and DispatchAbove
 * calls the queued ones when the level in force lets them run. Wait polls its events through Check
 * and lets time pass in between, while FireDue turns expired timers into signals. A notification
 * may close or signal events, so a record pointer has to be looked up again after a dispatch.
 */
#include "Core/Events.h"

#include "Core/Guid.h"

#include <algorithm>
#include <vector>

namespace hostfw {
namespace {

constexpr std::uintptr_t kEventTokens = 0x00000B0000000000;

// Deadlines saturate: a timer set for the largest interval never comes due instead of wrapping to now.
UINT64 Later(UINT64 now, UINT64 interval) {
  return interval > ~UINT64(0) - now ? ~UINT64(0) : now + interval;
}

bool ValidType(UINT32 type) {
  // The runtime bit may go with any of these types, so it is masked out of the argument and out of
  // the one constant that contains it. A type that asks for both a wait and a signal notification
  // is not listed and is refused.
  switch (type & ~EVT_RUNTIME) {
    case 0:
    case EVT_TIMER:
    case EVT_NOTIFY_WAIT:
    case EVT_NOTIFY_SIGNAL:
    case EVT_TIMER | EVT_NOTIFY_WAIT:
    case EVT_TIMER | EVT_NOTIFY_SIGNAL:
    case EVT_SIGNAL_EXIT_BOOT_SERVICES:
    case EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE & ~EVT_RUNTIME:
      return true;
    default:
      return false;
  }
}

}  // namespace

Events::Events(Clock &clock, HostWakeups &wakeups, Fault fault)
    : clock_(clock), wakeups_(wakeups), fault_(std::move(fault)), events_(kEventTokens) {}

Events::Event *Events::Find(EFI_EVENT event) {
  return events_.Find(event);
}

bool Events::IsEvent(EFI_EVENT event) const {
  return events_.Find(event) != nullptr;
}

EFI_STATUS Events::Create(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, const VOID *context,
                          const EFI_GUID *group, EFI_EVENT *event) {
  if (event == nullptr || !ValidType(type)) {
    return EFI_INVALID_PARAMETER;
  }
  // These two types already stand for a group, which is filled in below, so the caller may not
  // name another.
  if (group != nullptr && (type == EVT_SIGNAL_EXIT_BOOT_SERVICES || type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE)) {
    return EFI_INVALID_PARAMETER;
  }
  // Function and level matter only when a notification is asked for. The two group types above
  // contain the EVT_NOTIFY_SIGNAL bit and are checked as well.
  if ((type & (EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL)) != 0) {
    if (notify == nullptr || (notifyTpl != TPL_APPLICATION && notifyTpl != TPL_CALLBACK && notifyTpl != TPL_NOTIFY)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  Event record{type, notifyTpl, notify, const_cast<VOID *>(context), std::nullopt};
  if (group != nullptr) {
    record.group = *group;
  } else if (type == EVT_SIGNAL_EXIT_BOOT_SERVICES) {
    record.group = gEfiEventExitBootServicesGuid;
  } else if (type == EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE) {
    record.group = gEfiEventVirtualAddressChangeGuid;
  }
  *event = events_.Add(record);
  return EFI_SUCCESS;
}

EFI_STATUS Events::Close(EFI_EVENT event) {
  Event *record = Find(event);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The timer entry must go before the record, because FireDue and StopTimers look up the tokens
  // in the timer list and use the result without a null test.
  Disarm(event, *record);
  for (auto &queue : queues_) {
    queue.erase(std::remove(queue.begin(), queue.end(), event), queue.end());
  }
  events_.Remove(event);
  if (onClose_) {
    onClose_(event);
  }
  return EFI_SUCCESS;
}

void Events::Queue(EFI_EVENT token, Event &event) {
  // The flag keeps an event in its queue at most once: three signals before a dispatch lead to one
  // notification.
  if (!event.queued) {
    event.queued = true;
    queues_[event.notifyTpl].push_back(token);
  }
}

void Events::SignalOne(EFI_EVENT token, Event &event) {
  if (event.signaled) {
    return;
  }
  // An event with a signal notification is queued and never marked signaled; other events keep the
  // mark until Check takes it.
  if ((event.type & EVT_NOTIFY_SIGNAL) != 0) {
    Queue(token, event);
  } else {
    event.signaled = true;
  }
}

EFI_STATUS Events::Signal(EFI_EVENT event) {
  Event *record = Find(event);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (record->group) {
    SignalGroup(*record->group);
  } else {
    SignalOne(event, *record);
    DispatchAbove(tpl_);
  }
  return EFI_SUCCESS;
}

void Events::SignalGroup(const EFI_GUID &group) {
  // The loop only marks or queues the members. Dispatch waits until it is done, because a
  // notification may create or close events and so change the collection being walked.
  for (auto &[token, record] : events_) {
    if (record.group && SameGuid(*record.group, group)) {
      SignalOne(const_cast<EFI_EVENT>(token), record);
    }
  }
  DispatchAbove(tpl_);
}

EFI_STATUS Events::Check(EFI_EVENT event) {
  Event *record = Find(event);
  if (record == nullptr || (record->type & EVT_NOTIFY_SIGNAL) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The wait notification is given the chance to signal the event. It runs here only if its level
  // is above the current one; otherwise it stays queued and the caller is told EFI_NOT_READY.
  if (!record->signaled && (record->type & EVT_NOTIFY_WAIT) != 0) {
    Queue(event, *record);
    DispatchAbove(tpl_);
    record = Find(event);  // the notification may have closed it
    if (record == nullptr) {
      return EFI_NOT_READY;
    }
  }
  if (record->signaled) {
    // Success uses up the signal, so a second Check gives EFI_NOT_READY unless something signals
    // the event again.
    record->signaled = false;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS Events::Wait(UINTN count, EFI_EVENT *events, UINTN *index) {
  if (count == 0 || events == nullptr || index == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (tpl_ != TPL_APPLICATION) {
    return EFI_UNSUPPORTED;
  }
  // The whole list is validated before the first Check, so that a bad entry is reported without
  // using up the signal of an earlier one.
  for (UINTN i = 0; i < count; ++i) {
    const Event *record = Find(events[i]);
    if (record == nullptr) {
      *index = i;
      return EFI_INVALID_PARAMETER;
    }
    if ((record->type & EVT_NOTIFY_SIGNAL) != 0) {
      *index = i;
      return EFI_UNSUPPORTED;
    }
  }
  // On the virtual clock nothing outside the machine can end a wait; one that nothing armed can end for an
  // hour of virtual time is stuck for good, and ends the run instead of hanging it.
  constexpr UINT64 kHopeless = 36'000'000'000;
  // Grows by one tick for each fruitless pass and returns to 0 when something is armed. The limit
  // is 10,000,000 units a second times 3,600 seconds.
  UINT64 unarmed = 0;
  for (;;) {
    for (UINTN i = 0; i < count; ++i) {
      const EFI_STATUS status = Check(events[i]);
      if (status != EFI_NOT_READY) {
        *index = i;
        return status;
      }
    }
    const bool armed = !timers_.empty() || watchdogDue_;
    unarmed = armed || clock_.Kind() == ClockKind::Real ? 0 : unarmed + kTick;
    if (unarmed >= kHopeless) {
      fault_("WaitForEvent on the virtual clock with no timer or watchdog armed can never return");
    }
    Idle();
  }
}

// Lets time pass to the next thing that can happen: a timer, the watchdog, new input on the host (a frame), or
// one tick when nothing is armed (a device may be polled by a wait notification).
void Events::Idle() {
  UINT64 next = Later(clock_.Now(), kTick);
  if (!timers_.empty()) {
    next = std::min(next, timers_.begin()->first);
  }
  if (watchdogDue_) {
    next = std::min(next, *watchdogDue_);
  }
  wakeups_.IdleUntil(next);
  CheckTimers();
}

EFI_STATUS Events::SetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime) {
  Event *record = Find(event);
  if (record == nullptr || (record->type & EVT_TIMER) == 0 || type > TimerRelative) {
    return EFI_INVALID_PARAMETER;
  }
  // The old setting is removed before `due` changes, because Disarm finds the timer entry by its
  // old due time.
  Disarm(event, *record);
  if (type == TimerCancel) {
    return EFI_SUCCESS;
  }
  // A period of 0 marks a one-shot timer, so a periodic one with trigger time 0 gets one tick
  // instead. A relative timer with 0 is due at the next timer check.
  record->period = type == TimerPeriodic ? (triggerTime == 0 ? kTick : triggerTime) : 0;
  record->due = Later(clock_.Now(), type == TimerPeriodic ? record->period : triggerTime);
  record->armed = true;
  timers_.emplace(record->due, event);
  return EFI_SUCCESS;
}

void Events::Disarm(EFI_EVENT token, Event &event) {
  if (event.armed) {
    timers_.erase({event.due, token});
    event.armed = false;
  }
}

void Events::FireDue(UINT64 now) {
  if (watchdogDue_ && *watchdogDue_ <= now) {
    // Cleared before the call, so that the watchdog fires once even if the callback unwinds.
    watchdogDue_.reset();
    onWatchdog_();
  }
  std::vector<EFI_EVENT> due;
  while (!timers_.empty() && timers_.begin()->first <= now) {
    const EFI_EVENT token = timers_.begin()->second;
    timers_.erase(timers_.begin());
    Event &record = *Find(token);
    record.armed = false;
    // For a timer due at 100 with period 30, at time 175: 75 / 30 + 1 is 3 periods, so it is next
    // due at 190. That lies past `now`, so the loop does not meet it again.
    if (record.period != 0) {
      // A periodic timer that fell behind fires once and keeps its phase.
      record.due = Later(record.due, record.period * ((now - record.due) / record.period + 1));
      record.armed = true;
      timers_.emplace(record.due, token);
    }
    due.push_back(token);
  }
  for (EFI_EVENT token : due) {
    if (Event *record = Find(token)) {
      SignalOne(token, *record);
    }
  }
  if (!due.empty()) {
    DispatchAbove(tpl_);
  }
}

void Events::Stall(UINTN microseconds) {
  // Microseconds times 10 give clock units, so 5 become 50. A product that would overflow becomes
  // the largest value instead, and Later then saturates the deadline.
  clock_.WaitUntil(
      Later(clock_.Now(), UINT64(microseconds) > ~UINT64(0) / 10 ? ~UINT64(0) : UINT64(microseconds) * 10));
  CheckTimers();
}

void Events::SetWatchdog(UINTN seconds, std::function<void()> onWatchdog) {
  if (seconds == 0) {
    watchdogDue_.reset();
    return;
  }
  // Seconds are scaled with the same guard against overflow. A new call replaces both the deadline
  // and the callback.
  watchdogDue_ =
      Later(clock_.Now(), UINT64(seconds) > ~UINT64(0) / 10'000'000 ? ~UINT64(0) : UINT64(seconds) * 10'000'000);
  onWatchdog_ = std::move(onWatchdog);
}

void Events::StopTimers() {
  for (const auto &[due, token] : timers_) {
    // The flags are cleared with the list so that the two agree; the events stay open and can be
    // armed again.
    Find(token)->armed = false;
  }
  timers_.clear();
  watchdogDue_.reset();
}

EFI_TPL Events::Raise(EFI_TPL newTpl) {
  // Staying at the same level is allowed. As the level cannot fall here, no queued notification
  // becomes runnable and no dispatch is needed.
  if (newTpl < tpl_ || newTpl > TPL_HIGH_LEVEL) {
    fault_("RaiseTPL to " + std::to_string(newTpl) + " from the higher level " + std::to_string(tpl_));
  }
  const EFI_TPL old = tpl_;
  tpl_ = newTpl;
  return old;
}

void Events::Restore(EFI_TPL oldTpl) {
  if (oldTpl > tpl_) {
    fault_("RestoreTPL to " + std::to_string(oldTpl) + " above the current level " + std::to_string(tpl_));
  }
  // Notifications that the higher level held back run before the level drops. After a raise from 4
  // to 16, a signal for level 8 waits in its queue; restoring 4 runs it at 8, and only then does
  // the level become 4.
  DispatchAbove(oldTpl);
  tpl_ = oldTpl;
}

// Runs the queued notifications above a level, highest level first, each at its own level.
void Events::DispatchAbove(EFI_TPL level) {
  // The level comes back however a notification leaves (an Exit or the end of the run unwinds through it).
  struct KeepLevel {
    EFI_TPL &tpl;
    const EFI_TPL saved;
    ~KeepLevel() { tpl = saved; }
  } keep{tpl_, tpl_};
  for (EFI_TPL current = TPL_HIGH_LEVEL; current > level; --current) {
    auto &queue = queues_[current];
    while (!queue.empty()) {
      const EFI_EVENT token = queue.front();
      queue.pop_front();
      Event *record = Find(token);
      if (record == nullptr) {
        continue;
      }
      // Cleared before the call, so that a notification can queue its own event again.
      record->queued = false;
      if ((record->type & EVT_NOTIFY_SIGNAL) != 0) {
        record->signaled = false;
      }
      // Both values are copied out because the notification may close its own event, after which
      // the record must not be touched.
      const EFI_EVENT_NOTIFY notify = record->notify;
      VOID *context = record->context;
      tpl_ = current;
      notify(token, context);
      // A notification may have queued work at a higher level.
      current = TPL_HIGH_LEVEL + 1;
      // Leaving the inner loop lets the outer decrement bring `current` back to TPL_HIGH_LEVEL, so
      // the scan starts again from the top after each notification.
      break;
    }
  }
}

}  // namespace hostfw
