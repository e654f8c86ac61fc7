// EFI_DRIVER_DIAGNOSTICS2_PROTOCOL: a driver's self-tests of the controllers it manages.
#pragma once

#include <Uefi.h>

#include "Protocol/DriverDiagnosticType.h"

// Offers the same test call as the first version of the protocol, with the same order of
// arguments, but under its own GUID and with another form of language code. A driver may install
// both, so callers must match the code's form to the GUID they opened.
struct EFI_DRIVER_DIAGNOSTICS2_PROTOCOL;

using EFI_DRIVER_DIAGNOSTICS2_RUN_DIAGNOSTICS = EFI_STATUS(EFIAPI *)(IN EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *This,
                                                                     IN EFI_HANDLE ControllerHandle,
                                                                     IN EFI_HANDLE ChildHandle OPTIONAL,
                                                                     IN EFI_DRIVER_DIAGNOSTIC_TYPE DiagnosticType,
                                                                     IN CHAR8 *Language, OUT EFI_GUID **ErrorType,
                                                                     OUT UINTN *BufferSize, OUT CHAR16 **Buffer);

struct EFI_DRIVER_DIAGNOSTICS2_PROTOCOL {
  EFI_DRIVER_DIAGNOSTICS2_RUN_DIAGNOSTICS RunDiagnostics;
  // RFC 4646 tags separated by semicolons, as in "en;fr"; the three-letter codes of the first
  // version do not match here.
  CHAR8 *SupportedLanguages;
};
static_assert(sizeof(EFI_DRIVER_DIAGNOSTICS2_PROTOCOL) == 2 * sizeof(VOID *));

inline constinit EFI_GUID gEfiDriverDiagnostics2ProtocolGuid = {
    0x4d330321, 0x025f, 0x4aac, {0x90, 0xd8, 0x5e, 0xd9, 0x00, 0x17, 0x3b, 0x63}};
