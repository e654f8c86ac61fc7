/*
 * Resets or shuts down the machine, and on request asks the firmware to open its setup at the next
 * boot. The arguments are checked first, then the setup request is stored, and only then is the
 * reset made, since a successful ResetSystem does not return.
 */
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Level2Commands.h"

namespace {

constexpr CONST CHAR16 *kReset = u"reset";

// The value given with -w, -s or -c is the reason text passed to the firmware.
constexpr SHELL_FLAG_ITEM kResetFlags[] = {{u"-w", ShellFlagValue},
                                           {u"-s", ShellFlagValue},
                                           {u"-c", ShellFlagValue},
                                           {u"-fwui", ShellFlagPlain},
                                           {nullptr, ShellFlagPlain}};

// The request must be non-volatile to outlast the reset.
constexpr UINT32 kOsIndicationsAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Asks for the firmware's setup at the next boot where the firmware offers it; FALSE when that cannot be
// known or recorded.
BOOLEAN RequestFirmwareSetup() {
  UINT64 Supported = 0;
  UINTN Size = sizeof(Supported);
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(u"OsIndicationsSupported"), &gEfiGlobalVariableGuid, nullptr,
                                 &Size, &Supported))) {
    return FALSE;
  }
  // Firmware without this feature is no failure: nothing is written and the reset goes ahead.
  if ((Supported & EFI_OS_INDICATIONS_BOOT_TO_FW_UI) == 0) {
    return TRUE;
  }
  UINT64 Indications = 0;
  Size = sizeof(Indications);
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(u"OsIndications"), &gEfiGlobalVariableGuid, nullptr, &Size,
                                 &Indications))) {
    // A variable that cannot be read starts from 0. Otherwise its bits are kept, and only the
    // setup request is added to them.
    Indications = 0;
  }
  Indications |= EFI_OS_INDICATIONS_BOOT_TO_FW_UI;
  return !EFI_ERROR(gRT->SetVariable(const_cast<CHAR16 *>(u"OsIndications"), &gEfiGlobalVariableGuid,
                                     kOsIndicationsAttributes, sizeof(Indications), &Indications));
}

// The reason text goes to the firmware with its terminator; none gives no data.
VOID Reset(IN EFI_RESET_TYPE Type, IN CONST CHAR16 *Reason OPTIONAL) {
  // StrSize counts bytes with the terminator, so "ab" gives 6.
  gRT->ResetSystem(Type, EFI_SUCCESS, Reason == nullptr ? 0 : StrSize(Reason), const_cast<CHAR16 *>(Reason));
}

SHELL_STATUS RunReset(IN SHELL_ARG_PACKAGE *Package) {
  const BOOLEAN Warm = ShellArgsHasFlag(Package, u"-w");
  const BOOLEAN Shutdown = ShellArgsHasFlag(Package, u"-s");
  const BOOLEAN Cold = ShellArgsHasFlag(Package, u"-c");
  // Two kinds are refused before -fwui changes anything the next boot would see.
  if (ShellArgsGetPositional(Package, 1) != nullptr || (Warm && (Shutdown || Cold)) || (Shutdown && Cold)) {
    Level2Print(STR_GEN_TOO_MANY, kReset);
    return SHELL_INVALID_PARAMETER;
  }
  if (ShellArgsHasFlag(Package, u"-fwui") && !RequestFirmwareSetup()) {
    // Leaving here means that no reset happens when the setup request could not be stored.
    return SHELL_UNSUPPORTED;
  }
  if (Warm) {
    Reset(EfiResetWarm, ShellArgsGetValue(Package, u"-w"));
  } else if (Shutdown) {
    CONST CHAR16 *Reason = ShellArgsGetValue(Package, u"-s");
    Level2Print(STR_RESET_WITH, Reason, UINT32(Reason == nullptr ? 0 : StrSize(Reason)));
    Reset(EfiResetShutdown, Reason);
  } else {
    // Also the default: without -w or -s the reset is cold, whether or not -c was given.
    Reset(EfiResetCold, ShellArgsGetValue(Package, u"-c"));
  }
  // Reached only if the firmware came back from the reset call.
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunReset(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kReset, kResetFlags, RunReset);
}
