/*
 * Small helpers over handles: one turns a typed number into a handle, others ask a handle for its
 * protocols or name, and one maps a firmware status to a shell status. Failures come back as
 * FALSE, null or a SHELL_STATUS, and Driver1ReadHandle also prints the refusal.
 */
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DriverDiagnostics.h>
#include <Protocol/DriverDiagnostics2.h>

#include "Driver1Commands.h"

BOOLEAN Driver1ReadHandle(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, OUT DRIVER1_TYPED_HANDLE *Typed) {
  Typed->Number = 0;
  Typed->Handle = nullptr;
  if (!EFI_ERROR(ShellTextToUint64(Text, &Typed->Number, TRUE, FALSE))) {
    Typed->Handle = HandleParsingHandleFromIndex(static_cast<UINTN>(Typed->Number));
  }
  // One test covers both failures, since text that is no number leaves the null set above.
  if (Typed->Handle == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_INV_HANDLE, gShellDriver1HiiHandle, Command, Text);
    return FALSE;
  }
  return TRUE;
}

BOOLEAN Driver1HandleHas(IN EFI_HANDLE Handle, IN CONST EFI_GUID *Protocol) {
  // TEST_PROTOCOL just asks whether the protocol is installed, so it needs no interface pointer
  // and no close.
  return !EFI_ERROR(gBS->OpenProtocol(Handle, const_cast<EFI_GUID *>(Protocol), nullptr, gImageHandle, nullptr,
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
}

SHELL_STATUS Driver1ShellStatus(IN EFI_STATUS Status) {
  if (!EFI_ERROR(Status)) {
    return SHELL_SUCCESS;
  }
  if (Status == EFI_SECURITY_VIOLATION) {
    return SHELL_SECURITY_VIOLATION;
  }
  // EFI_OUT_OF_RESOURCES, for example, also ends as SHELL_NOT_FOUND.
  return Status == EFI_INVALID_PARAMETER ? SHELL_INVALID_PARAMETER : SHELL_NOT_FOUND;
}

CHAR16 *Driver1DeviceName(IN EFI_HANDLE Handle, IN EFI_SHELL_DEVICE_NAME_FLAGS Flags, IN CONST CHAR8 *Language) {
  CHAR16 *Name = nullptr;
  if (EFI_ERROR(gShellProtocolInstance->GetDeviceName(Handle, Flags, const_cast<CHAR8 *>(Language), &Name))) {
    return nullptr;
  }
  return Name;
}

BOOLEAN Driver1OffersDiagnostics(IN EFI_HANDLE Driver) {
  return Driver1HandleHas(Driver, &gEfiDriverDiagnostics2ProtocolGuid) ||
         Driver1HandleHas(Driver, &gEfiDriverDiagnosticsProtocolGuid);
}
