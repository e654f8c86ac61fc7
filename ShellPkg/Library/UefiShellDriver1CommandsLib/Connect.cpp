/*
 * Implements connect: it sorts out the flags and up to two handles, then asks the boot services to
 * bind drivers to controllers. RunConnect checks the word count first, sends -c to the console
 * variables, and otherwise turns the words into a controller and a driver, either of which may
 * stay null. ConnectControllers then tries that one controller, or walks all device-path handles
 * when there is none. One successful connection is enough for the command to succeed.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/DriverBinding.h>

#include "Driver1Commands.h"

// While TRUE, a connect without flags accepts three values instead of two.
constinit BOOLEAN mReconnectRunning = FALSE;

namespace {

constexpr SHELL_FLAG_ITEM kConnectFlags[] = {
    {u"-c", ShellFlagPlain}, {u"-r", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

VOID PrintConnected(EFI_HANDLE Handle, EFI_STATUS Status) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_HANDLE_RESULT, gShellDriver1HiiHandle, u"Connect",
                  HandleParsingIndexOfHandle(Handle), Status);
}

// Connects Controller, or every device-path handle without one; TRUE when any connection succeeded.
BOOLEAN ConnectControllers(EFI_HANDLE Controller, EFI_HANDLE Driver, BOOLEAN Recursive) {
  // ConnectController takes a list of drivers that ends in null, hence the second element; without
  // a driver the list itself is null and the firmware chooses.
  EFI_HANDLE DriverList[] = {Driver, nullptr};
  EFI_HANDLE *Drivers = Driver != nullptr ? DriverList : nullptr;
  if (Controller != nullptr) {
    const EFI_STATUS Status = gBS->ConnectController(Controller, Drivers, nullptr, Recursive);
    // A failure is reported per handle only when a driver was named. Otherwise the caller's single
    // "none connected" message covers it.
    if (!EFI_ERROR(Status) || Driver != nullptr) {
      PrintConnected(Controller, Status);
    }
    return !EFI_ERROR(Status);
  }
  // The list is taken once, so handles that appear while connecting are not visited in this loop.
  // A null list skips the loop and yields FALSE.
  EFI_HANDLE *Handles = HandleParsingHandlesWithProtocol(&gEfiDevicePathProtocolGuid);
  ShellPoolGuard Guard{Handles};
  BOOLEAN Any = FALSE;
  for (EFI_HANDLE *Handle = Handles; Handle != nullptr && *Handle != nullptr; Handle++) {
    const EFI_STATUS Status = gBS->ConnectController(*Handle, Drivers, nullptr, Recursive);
    if (!EFI_ERROR(Status)) {
      PrintConnected(*Handle, Status);
      Any = TRUE;
    }
  }
  return Any;
}

SHELL_STATUS RunConnect(SHELL_ARG_PACKAGE *Package) {
  const BOOLEAN Consoles = ShellArgsHasFlag(Package, u"-c");
  const BOOLEAN Recursive = ShellArgsHasFlag(Package, u"-r");
  // Positional 0 is the command's own name, so it is taken off the count.
  const UINTN Values = ShellArgsCountPositional(Package) - 1;
  // For example, "connect -r 12 34" has two values where -r allows one, and is refused.
  const UINTN Allowed = Consoles ? 0 : Recursive ? 1 : mReconnectRunning ? 3 : 2;
  if (Values > Allowed || (Consoles && Recursive)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"connect");
    return SHELL_INVALID_PARAMETER;
  }
  if (Consoles) {
    // Each console variable has to connect something; a single one that is missing or fails turns
    // the result into a device error.
    return ConnectConsoleVariables() ? SHELL_SUCCESS : SHELL_DEVICE_ERROR;
  }
  // Both start with a null handle, which is what an omitted word means further down.
  DRIVER1_TYPED_HANDLE First = {0, nullptr};
  DRIVER1_TYPED_HANDLE Second = {0, nullptr};
  CONST CHAR16 *FirstText = ShellArgsGetPositional(Package, 1);
  CONST CHAR16 *SecondText = ShellArgsGetPositional(Package, 2);
  if (FirstText != nullptr && !Driver1ReadHandle(u"connect", FirstText, &First)) {
    // A second word that is no number either is named too; one that names no handle is not looked at.
    UINT64 Number = 0;
    if (SecondText != nullptr && EFI_ERROR(ShellTextToUint64(FirstText, &Number, TRUE, FALSE)) &&
        EFI_ERROR(ShellTextToUint64(SecondText, &Number, TRUE, FALSE))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_INV_HANDLE, gShellDriver1HiiHandle, u"connect", SecondText);
    }
    return SHELL_INVALID_PARAMETER;
  }
  if (SecondText != nullptr && !Driver1ReadHandle(u"connect", SecondText, &Second)) {
    return SHELL_INVALID_PARAMETER;
  }
  EFI_HANDLE Controller = First.Handle;
  EFI_HANDLE Driver = Second.Handle;
  // The second word must be a driver, so a valid handle without the driver binding protocol is
  // refused under the text the user typed.
  if (Driver != nullptr && !Driver1HandleHas(Driver, &gEfiDriverBindingProtocolGuid)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_INV_HANDLE, gShellDriver1HiiHandle, u"connect", SecondText);
    return SHELL_INVALID_PARAMETER;
  }
  // A lone driver handle changes role: "connect 3A", with 3A a driver, leaves Controller null and
  // tries 3A on all device-path handles.
  if (Driver == nullptr && Controller != nullptr && Driver1HandleHas(Controller, &gEfiDriverBindingProtocolGuid)) {
    Driver = Controller;
    Controller = nullptr;
  }
  if (!ConnectControllers(Controller, Driver, Recursive)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_CONNECT_NONE, gShellDriver1HiiHandle);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunConnect(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"connect", kConnectFlags, RunConnect);
}
