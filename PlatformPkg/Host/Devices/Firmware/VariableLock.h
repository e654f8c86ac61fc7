// VARIABLE_LOCK_PROTOCOL over the machine's variable store: a locked variable refuses every later write.
#pragma once

#include "Core/Machine.h"

#include <Protocol/VariableLock.h>

#include "Devices/Common/BoundProtocol.h"

namespace hostfw::firmware {

class VariableLock {
 public:
  explicit VariableLock(Machine &machine);
  ~VariableLock();
  VariableLock(const VariableLock &) = delete;
  VariableLock &operator=(const VariableLock &) = delete;

 private:
  static EFI_STATUS EFIAPI LockVariable(const VARIABLE_LOCK_PROTOCOL *This, const CHAR16 *VariableName,
                                        const EFI_GUID *VendorGuid);

  Machine &machine_;
  BoundProtocol<VARIABLE_LOCK_PROTOCOL, VariableLock> protocol_{};
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace hostfw::firmware
