// The protocols whose instances the name table can describe (internal to the library); rows of the other
// protocols have no dump.
#pragma once

#include <Library/HandleParsingLib.h>

CHAR16 *EFIAPI DevicePathProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
CHAR16 *EFIAPI LoadedImageDevicePathProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose);
