// The ACPI table viewer's command library: its parser registry, string package and the acpiview command.
#pragma once

#include <Uefi.h>

#include <Library/ShellLib.h>

EFI_STATUS EFIAPI ShellAcpiViewCommandLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ShellAcpiViewCommandLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI AcpiViewCommand(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
CONST CHAR16 *EFIAPI AcpiViewManFileName();
