// The configuration form: one form set for the driver, with a port entry per controller Start has seen.
#pragma once

#include <Uefi.h>

// Installs the form's device path and configuration access on a new handle and publishes its packages.
EFI_STATUS IscsiFormInstall();
// Removes every port entry and the form.
VOID IscsiFormRemove();
// Adds the controller's entry (its stored settings as the working copy) when AddEntry and it has none, or
// removes it; then lists the ports on the first form again.
EFI_STATUS IscsiRefreshPortList(IN EFI_HANDLE Controller, IN BOOLEAN AddEntry);
