// Execute of the shell protocol: runs a command line in a new instance of the shell ("Shell.efi -exit" and
// the line), or in this shell when it was started with -nonest and "nonesting" is "True". An Environment
// ("name=value" texts) replaces the shell variables for the line; the current ones are put back after it.
#pragma once

#include <Uefi.h>

EFI_STATUS EFIAPI ShellExecute(IN EFI_HANDLE *ParentImageHandle, IN CHAR16 *CommandLine OPTIONAL,
                               IN CHAR16 **Environment OPTIONAL, OUT EFI_STATUS *StatusCode OPTIONAL);
