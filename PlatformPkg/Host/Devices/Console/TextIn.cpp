/*
 * Serves both text input protocols from one queue of keys. poll() moves keys from the source into
 * queue_, runs the matching notifications and judges whether the run has gone idle; the periodic
 * timer calls it, and so does readKey() when the queue is empty. When there is no key to give,
 * readKey() and the wait notification call ask(), whose times feed the idle judgement. start()
 * must succeed before the timer and the wait events work.
 */
#include "Devices/Console/TextIn.h"

#include <algorithm>

#include "Devices/Console/Keys.h"

namespace hostfw::console {

static_assert(kBoundProtocolLayout<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, TextIn>);
static_assert(kBoundProtocolLayout<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, TextIn>);

namespace {

constexpr UINT32 kControl = EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED;

// Restores the task priority level on every way out of a scope.
class RaisedTpl {
 public:
  RaisedTpl(EFI_BOOT_SERVICES &bootServices, EFI_TPL tpl)
      : bootServices_(bootServices), old_(bootServices.RaiseTPL(tpl)) {}
  ~RaisedTpl() { bootServices_.RestoreTPL(old_); }
  RaisedTpl(const RaisedTpl &) = delete;
  RaisedTpl &operator=(const RaisedTpl &) = delete;

 private:
  EFI_BOOT_SERVICES &bootServices_;
  EFI_TPL old_;
};

// The toggle state is left out, so a change through SetState does not affect which notifications
// fire.
bool Matches(const EFI_KEY_DATA &registered, const EFI_KEY_DATA &key) {
  return registered.Key.UnicodeChar == key.Key.UnicodeChar && registered.Key.ScanCode == key.Key.ScanCode &&
         registered.KeyState.KeyShiftState == key.KeyState.KeyShiftState;
}

}  // namespace

// lastPoll_ reads the clock from the member options_, since the parameter has been moved from.
// This relies on options_ being declared before lastPoll_, and lastPoll_ before lastInput_.
TextIn::TextIn(EFI_BOOT_SERVICES &bootServices, KeySource &source, TextInOptions options)
    : simple_{{Reset, ReadKeyStroke, nullptr}, this},
      extended_{{ResetEx, ReadKeyStrokeEx, nullptr, SetState, RegisterKeyNotify, UnregisterKeyNotify}, this},
      bootServices_(&bootServices),
      source_(&source),
      options_(std::move(options)),
      lastPoll_(options_.now()),
      lastInput_(lastPoll_) {}

TextIn::~TextIn() {
  for (EFI_EVENT event : {timer_, simple_.protocol.WaitForKey, extended_.protocol.WaitForKeyEx}) {
    // An event that start() did not get to create is still null.
    if (event == nullptr) {
      continue;
    }
    if (options_.closeEvent) {
      options_.closeEvent(event);
    } else {
      bootServices_->CloseEvent(event);
    }
  }
}

// Each step runs only if the one before succeeded. Events created before a failure stay with the
// object until the destructor closes them.
EFI_STATUS TextIn::start() {
  EFI_BOOT_SERVICES &bs = *bootServices_;
  EFI_STATUS status = bs.CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, &simple_.protocol.WaitForKey);
  if (!EFI_ERROR(status)) {
    status = bs.CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, &extended_.protocol.WaitForKeyEx);
  }
  if (!EFI_ERROR(status)) {
    status = bs.CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, PollNotify, this, &timer_);
  }
  if (!EFI_ERROR(status)) {
    // SetTimer counts in units of 100 ns, so 10 ms become 100000.
    status = bs.SetTimer(timer_, TimerPeriodic, options_.pollMilliseconds * 10000);
  }
  return status;
}

void TextIn::poll() {
  uint64_t now = options_.now();
  // Measured from the last poll by either caller, so the source is given no millisecond twice.
  uint64_t elapsedMs = now - lastPoll_;
  lastPoll_ = now;
  Input input;
  source_->poll(elapsedMs, input);
  for (EFI_KEY_DATA &key : input.keys) {
    key.KeyState.KeyToggleState = toggleState_;
    // Queued before the notifications run, so a key that triggers one can still be read
    // afterwards.
    queue_.push_back(key);
    // A notification may unregister itself: walk a copy.
    std::list<Notify> notifies = notifies_;
    for (const Notify &notify : notifies) {
      if (Matches(notify.key, key)) {
        // Each function gets its own copy, so what it writes reaches neither the queue nor the
        // next function.
        EFI_KEY_DATA copy = key;
        notify.function(&copy);
      }
    }
  }
  if (options_.onPointer) {
    for (const PointerMove &move : input.moves) {
      options_.onPointer(move);
    }
  }
  // An unread key also counts as activity: lastInput_ keeps moving until the queue is empty and
  // the source exhausted.
  bool quiet = input.keys.empty() && input.moves.empty() && queue_.empty() && source_->exhausted();
  if (!quiet) {
    lastInput_ = now;
  }
  // Only time spent asking counts: an image busy with other work is not waiting for keys.
  bool asking = asked_ && now - lastAsked_ <= 2 * options_.pollMilliseconds;
  // The idle time runs from the later of the two moments: asking since 5000 and input last at 5400
  // end the run at 6400 with the default 1000 ms. If onIdleEnd returns, a later poll may call it
  // again.
  if (quiet && asking && now - std::max(askingSince_, lastInput_) >= options_.idleMilliseconds && options_.onIdleEnd) {
    options_.onIdleEnd();
  }
}

VOID EFIAPI TextIn::PollNotify(EFI_EVENT, VOID *Context) {
  static_cast<TextIn *>(Context)->poll();
}

void TextIn::ask() {
  uint64_t now = options_.now();
  // With a 10 ms poll period, a gap of up to 20 ms belongs to the same run of asking; 21 ms starts
  // a new one, and the idle time with it.
  if (!asked_ || now - lastAsked_ > 2 * options_.pollMilliseconds) {
    askingSince_ = now;  // a new run of asking
  }
  lastAsked_ = now;
  asked_ = true;
}

VOID EFIAPI TextIn::WaitNotify(EFI_EVENT Event, VOID *Context) {
  auto &self = *static_cast<TextIn *>(Context);
  // The key stays queued: the signal only tells the waiter that a read will succeed.
  if (!self.queue_.empty()) {
    self.bootServices_->SignalEvent(Event);
  } else {
    self.ask();
  }
}

EFI_STATUS TextIn::readKey(EFI_KEY_DATA &key) {
  // Holds off the timer's poll() while the queue is examined and changed. Callers must be at
  // TPL_NOTIFY or below, because RaiseTPL cannot lower the level.
  RaisedTpl raised(*bootServices_, TPL_NOTIFY);
  if (queue_.empty()) {
    poll();  // what has arrived but not yet been polled
  }
  if (queue_.empty()) {
    // A failed read counts as asking, so an image that loops on reads without waiting on the event
    // can reach the idle end too.
    ask();
    return EFI_NOT_READY;
  }
  key = queue_.front();
  queue_.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextIn::Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextIn &self = From(This);
  RaisedTpl raised(*self.bootServices_, TPL_NOTIFY);
  // Only unread keys are dropped; registrations and the toggle state survive a reset.
  self.queue_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextIn::ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN ExtendedVerification) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The queue is shared, so resetting either protocol empties it for both.
  return Reset(From(This).simple(), ExtendedVerification);
}

EFI_STATUS EFIAPI TextIn::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key) {
  if (This == nullptr || Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_KEY_DATA data;
  if (EFI_STATUS status = From(This).readKey(data); EFI_ERROR(status)) {
    return status;
  }
  *Key = data.Key;
  // Without shift state, Ctrl with a letter can only be told as the control character.
  bool control = (data.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID) && (data.KeyState.KeyShiftState & kControl);
  CHAR16 c = Key->UnicodeChar;
  // Reverses ControlByteKey(): 'c' is 0x63 and becomes 0x03, the backslash is 0x5C and becomes
  // 0x1C. Ctrl with a space lies outside both ranges and stays a space.
  if (control && ((c >= u'a' && c <= u'z') || (c >= u'@' && c <= u'_'))) {
    Key->UnicodeChar = CHAR16(c & 0x1F);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextIn::ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData) {
  if (This == nullptr || KeyData == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return From(This).readKey(*KeyData);
}

EFI_STATUS EFIAPI TextIn::SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *KeyToggleState) {
  if (This == nullptr || KeyToggleState == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if ((*KeyToggleState & EFI_TOGGLE_STATE_VALID) == 0) {
    return EFI_UNSUPPORTED;
  }
  // Applies to keys polled from now on; those already queued keep the state they were stamped
  // with.
  From(This).toggleState_ = *KeyToggleState;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextIn::RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData,
                                            EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction, VOID **NotifyHandle) {
  if (This == nullptr || KeyData == nullptr || KeyNotificationFunction == nullptr || NotifyHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextIn &self = From(This);
  for (Notify &notify : self.notifies_) {
    if (notify.function == KeyNotificationFunction && Matches(notify.key, *KeyData)) {
      *NotifyHandle = &notify;  // the same registration again gives the same handle
      return EFI_SUCCESS;
    }
  }
  // A list keeps its elements in place while others come and go, so the handle stays valid until
  // its own registration is erased.
  self.notifies_.push_back(Notify{*KeyData, KeyNotificationFunction});
  *NotifyHandle = &self.notifies_.back();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextIn::UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, VOID *NotificationHandle) {
  if (This == nullptr || NotificationHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TextIn &self = From(This);
  for (auto it = self.notifies_.begin(); it != self.notifies_.end(); ++it) {
    // The handle is only compared, not dereferenced, so one that matches no registration ends in
    // the error below.
    if (&*it == NotificationHandle) {
      self.notifies_.erase(it);
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace hostfw::console
