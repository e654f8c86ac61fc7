// The texts that name things: a controller's variable name from its MAC address, and iSCSI names.
#pragma once

#include <Uefi.h>

// "XX-XX-...", upper-case hex per byte, then "\vvvv" (lower-case hex) for a VLAN; Text holds Capacity
// characters. EFI_BUFFER_TOO_SMALL when it does not fit.
EFI_STATUS IscsiMacText(IN CONST UINT8 *Mac, IN UINTN Length, IN UINT16 VlanId, OUT CHAR16 *Text, IN UINTN Capacity);
// Lowers the Length characters of Name in place; EFI_PROTOCOL_ERROR unless they are an "iqn." name of
// letters, digits, ':', '-' and '.'.
EFI_STATUS IscsiNormalizeIqn(IN OUT CHAR8 *Name, IN UINTN Length);
