// EFI_SIMPLE_POINTER_PROTOCOL fed by the pointer moves of the key script: movement adds up until
// GetState reads it, and buttons report their last state.
#pragma once

#include <functional>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Console/KeyScript.h"
#include "Protocol/SimplePointer.h"
#include "Uefi.h"

namespace hostfw::console {

class Pointer {
 public:
  // closeEvent: as for TextIn; empty for the boot services.
  explicit Pointer(EFI_BOOT_SERVICES &bootServices, std::function<void(EFI_EVENT)> closeEvent = {});
  ~Pointer();
  Pointer(const Pointer &) = delete;
  Pointer &operator=(const Pointer &) = delete;

  EFI_STATUS start();
  EFI_SIMPLE_POINTER_PROTOCOL *protocol() { return &bound_.protocol; }
  void moved(const PointerMove &move);

 private:
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_POINTER_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI GetState(EFI_SIMPLE_POINTER_PROTOCOL *This, EFI_SIMPLE_POINTER_STATE *State);
  static VOID EFIAPI WaitNotify(EFI_EVENT Event, VOID *Context);

  using Bound = BoundProtocol<EFI_SIMPLE_POINTER_PROTOCOL, Pointer>;
  Bound bound_;
  EFI_SIMPLE_POINTER_MODE mode_{};
  EFI_BOOT_SERVICES *bootServices_;
  std::function<void(EFI_EVENT)> closeEvent_;
  EFI_SIMPLE_POINTER_STATE state_{};
  bool changed_ = false;
};

}  // namespace hostfw::console
