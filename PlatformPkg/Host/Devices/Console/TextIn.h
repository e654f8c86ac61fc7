// EFI_SIMPLE_TEXT_INPUT_PROTOCOL and EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL over a key source. A periodic
// timer at TPL_NOTIFY polls the source, queues the keys and calls the key notifications they match;
// so keys arrive during Stall, WaitForEvent, CheckEvent and ReadKeyStroke as with real firmware.
// The device works through the boot services only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Console/KeySource.h"
#include "Protocol/SimpleTextInEx.h"
#include "Uefi.h"

namespace hostfw::console {

struct TextInOptions {
  // The machine's time in milliseconds: a periodic timer that falls behind fires only once.
  std::function<uint64_t()> now;
  uint64_t pollMilliseconds = 10;
  // Once the source is exhausted and every key read, the run is ended when the image has been asking
  // for keys this long without getting any.
  uint64_t idleMilliseconds = 1000;
  std::function<void()> onIdleEnd;
  // Pointer movement from the source, for a pointer device; dropped when empty.
  std::function<void(const PointerMove &)> onPointer;
  // How the device's events go when it does; by default through the boot services, which a machine
  // that is ending (or past ExitBootServices) no longer takes.
  std::function<void(EFI_EVENT)> closeEvent;
};

class TextIn {
 public:
  TextIn(EFI_BOOT_SERVICES &bootServices, KeySource &source, TextInOptions options);
  ~TextIn();
  TextIn(const TextIn &) = delete;
  TextIn &operator=(const TextIn &) = delete;

  // Creates the events and starts polling; an error status when the boot services refuse.
  EFI_STATUS start();
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *simple() { return &simple_.protocol; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *extended() { return &extended_.protocol; }

 private:
  struct Notify {
    EFI_KEY_DATA key;
    EFI_KEY_NOTIFY_FUNCTION function;
  };

  static TextIn &From(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This) { return Simple::From(This); }
  static TextIn &From(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This) { return Extended::From(This); }
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *This, EFI_INPUT_KEY *Key);
  static EFI_STATUS EFIAPI ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData);
  static EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_TOGGLE_STATE *KeyToggleState);
  static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *KeyData,
                                             EFI_KEY_NOTIFY_FUNCTION KeyNotificationFunction, VOID **NotifyHandle);
  static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, VOID *NotificationHandle);
  static VOID EFIAPI WaitNotify(EFI_EVENT Event, VOID *Context);
  static VOID EFIAPI PollNotify(EFI_EVENT Event, VOID *Context);

  // Takes what the source has for the time that passed; runs at TPL_NOTIFY.
  void poll();
  EFI_STATUS readKey(EFI_KEY_DATA &key);
  // The image waited for a key, or looked for one and found none.
  void ask();

  using Simple = BoundProtocol<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, TextIn>;
  using Extended = BoundProtocol<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, TextIn>;
  Simple simple_;
  Extended extended_;
  EFI_BOOT_SERVICES *bootServices_;
  KeySource *source_;
  TextInOptions options_;
  EFI_EVENT timer_ = nullptr;
  std::deque<EFI_KEY_DATA> queue_;
  std::list<Notify> notifies_;  // a registration's address is its handle
  EFI_KEY_TOGGLE_STATE toggleState_ = 0;
  uint64_t lastPoll_ = 0;
  // For the idle end: when input last came, and the current run of asking for keys without a gap.
  uint64_t lastInput_ = 0;
  uint64_t askingSince_ = 0;
  uint64_t lastAsked_ = 0;
  bool asked_ = false;
};

}  // namespace hostfw::console
