/*
 * Collects pointer moves and hands them out through the protocol's GetState. moved() adds to
 * state_ and sets changed_, which both the wait notification and GetState consult; a successful
 * GetState or a Reset clears it. WaitForInput is null until start() creates the event.
 */
#include "Devices/Console/Pointer.h"

namespace hostfw::console {

static_assert(kBoundProtocolLayout<EFI_SIMPLE_POINTER_PROTOCOL, Pointer>);

namespace {

constexpr UINT64 kCountsPerMillimetre = 1;  // the script's moves are in whole counts

}  // namespace

Pointer::Pointer(EFI_BOOT_SERVICES &bootServices, std::function<void(EFI_EVENT)> closeEvent)
    : bound_{{Reset, GetState, nullptr, &mode_}, this},
      bootServices_(&bootServices),
      closeEvent_(std::move(closeEvent)) {
  mode_.ResolutionX = kCountsPerMillimetre;
  mode_.ResolutionY = kCountsPerMillimetre;
  mode_.ResolutionZ = 0;  // no wheel
  mode_.LeftButton = TRUE;
  mode_.RightButton = TRUE;
}

Pointer::~Pointer() {
  // Still null when start() was not called, and then there is nothing to close.
  EFI_EVENT event = bound_.protocol.WaitForInput;
  if (event != nullptr && closeEvent_) {
    closeEvent_(event);
  } else if (event != nullptr) {
    bootServices_->CloseEvent(event);
  }
}

EFI_STATUS Pointer::start() {
  return bootServices_->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, &bound_.protocol.WaitForInput);
}

void Pointer::moved(const PointerMove &move) {
  // Moves with dx 3 and 4 before one read report 7, while the buttons take the later move's
  // values.
  state_.RelativeMovementX += move.dx;
  state_.RelativeMovementY += move.dy;
  state_.LeftButton = move.left;
  state_.RightButton = move.right;
  changed_ = true;
}

VOID EFIAPI Pointer::WaitNotify(EFI_EVENT Event, VOID *Context) {
  auto &self = *static_cast<Pointer *>(Context);
  // Called when the event is waited on or checked; leaving it unsignalled without news keeps the
  // waiter waiting.
  if (self.changed_) {
    self.bootServices_->SignalEvent(Event);
  }
}

EFI_STATUS EFIAPI Pointer::Reset(EFI_SIMPLE_POINTER_PROTOCOL *This, BOOLEAN) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Pointer &self = Bound::From(This);
  self.state_ = EFI_SIMPLE_POINTER_STATE{};
  self.changed_ = false;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Pointer::GetState(EFI_SIMPLE_POINTER_PROTOCOL *This, EFI_SIMPLE_POINTER_STATE *State) {
  if (This == nullptr || State == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Pointer &self = Bound::From(This);
  if (!self.changed_) {
    return EFI_NOT_READY;
  }
  *State = self.state_;
  // Movement counts from the last read, so it starts again at zero; the buttons are levels and
  // stay.
  self.state_.RelativeMovementX = 0;
  self.state_.RelativeMovementY = 0;
  self.changed_ = false;
  return EFI_SUCCESS;
}

}  // namespace hostfw::console
