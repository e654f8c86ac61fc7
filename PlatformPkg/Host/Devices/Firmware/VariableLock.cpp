/*
 * Publishes a protocol with a single function that passes lock requests to the machine's variable
 * store. The object must live as long as callers may use the protocol, because the installed
 * interface is part of it.
 */
#include "Devices/Firmware/VariableLock.h"

namespace hostfw::firmware {

VariableLock::VariableLock(Machine &machine) : machine_(machine) {
  protocol_.protocol.LockVariable = LockVariable;
  // LockVariable finds the machine through this owner, so it is set before installation.
  protocol_.owner = this;
  if (EFI_ERROR(machine_.Protocols().Install(&handle_, &gVariableLockProtocolGuid, EFI_NATIVE_INTERFACE,
                                             &protocol_.protocol))) {
    machine_.Fault("the variable-lock protocol cannot be installed");
  }
}

VariableLock::~VariableLock() {
  machine_.Protocols().Uninstall(handle_, &gVariableLockProtocolGuid, &protocol_.protocol);
}

EFI_STATUS EFIAPI VariableLock::LockVariable(const VARIABLE_LOCK_PROTOCOL *This, const CHAR16 *VariableName,
                                             const EFI_GUID *VendorGuid) {
  // An empty name is refused like a missing one; the null test must come first, as the next reads
  // the first character.
  if (This == nullptr || VariableName == nullptr || VariableName[0] == u'\0' || VendorGuid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto &self = BoundProtocol<VARIABLE_LOCK_PROTOCOL, VariableLock>::From(const_cast<VARIABLE_LOCK_PROTOCOL *>(This));
  self.machine_.Store().Lock(VariableName, *VendorGuid);
  return EFI_SUCCESS;
}

}  // namespace hostfw::firmware
