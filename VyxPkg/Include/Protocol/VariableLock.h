// VARIABLE_LOCK_PROTOCOL: makes a variable read-only for the rest of the boot.
#pragma once

#include "Uefi/UefiBaseType.h"

inline constinit EFI_GUID gVariableLockProtocolGuid = {
    0xcd3d0a05, 0x9e24, 0x437c, {0xa8, 0x91, 0x1e, 0xe0, 0x53, 0xdb, 0x76, 0x38}};

struct VARIABLE_LOCK_PROTOCOL {
  EFI_STATUS(EFIAPI *LockVariable)
  (IN CONST VARIABLE_LOCK_PROTOCOL *This, IN CONST CHAR16 *VariableName, IN CONST EFI_GUID *VendorGuid);
};
