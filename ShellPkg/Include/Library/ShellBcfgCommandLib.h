// The bcfg command library: boot and driver options. The shell installs it under a profile of its choice.
#pragma once

#include <Uefi.h>

// Publishes the library's strings on ImageHandle and registers bcfg under ProfileName.
EFI_STATUS EFIAPI BcfgInstallCommand(IN EFI_HANDLE ImageHandle, IN CONST CHAR16 *ProfileName);
BOOLEAN EFIAPI BcfgCommandInstalled();
// Removes the strings again and forgets the handle.
VOID EFIAPI BcfgUninstallCommand();
