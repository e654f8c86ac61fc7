// EFI_DRIVER_DIAGNOSTICS_PROTOCOL: a driver's self-tests of the controllers it manages.
#pragma once

#include <Uefi.h>

#include "Protocol/DriverDiagnosticType.h"

// Runs a driver's tests on a controller, or on one child when ChildHandle is given, and hands back
// an error type with a buffer of details. The caller picks Language from SupportedLanguages, and
// it decides the language of the text in the buffer.
struct EFI_DRIVER_DIAGNOSTICS_PROTOCOL;

using EFI_DRIVER_DIAGNOSTICS_RUN_DIAGNOSTICS = EFI_STATUS(EFIAPI *)(IN EFI_DRIVER_DIAGNOSTICS_PROTOCOL *This,
                                                                    IN EFI_HANDLE ControllerHandle,
                                                                    IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                    IN EFI_DRIVER_DIAGNOSTIC_TYPE DiagnosticType,
                                                                    IN CHAR8 *Language, OUT EFI_GUID **ErrorType,
                                                                    OUT UINTN *BufferSize, OUT CHAR16 **Buffer);

struct EFI_DRIVER_DIAGNOSTICS_PROTOCOL {
  // The driver allocates the buffer from pool and the caller frees it.
  EFI_DRIVER_DIAGNOSTICS_RUN_DIAGNOSTICS RunDiagnostics;
  // Three-letter ISO 639-2 codes set side by side without a separator, as in "engfra".
  CHAR8 *SupportedLanguages;
};
static_assert(sizeof(EFI_DRIVER_DIAGNOSTICS_PROTOCOL) == 2 * sizeof(VOID *));

inline constinit EFI_GUID gEfiDriverDiagnosticsProtocolGuid = {
    0x0784924f, 0xe296, 0x11d4, {0x9a, 0x49, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
