// The shell's own command line: its options and the command or script it is to run.
#pragma once

#include <Uefi.h>

#include "Shell.h"

// Fills Settings from Argv; TypedArgv holds the same arguments with their quotes, for the command to run.
// EFI_INVALID_PARAMETER (after the message) for an option that is not in the table.
EFI_STATUS ShellProcessStartOptions(IN CHAR16 **Argv, IN CHAR16 **TypedArgv, IN UINTN Argc,
                                    IN OUT SHELL_START_OPTIONS *Settings);
