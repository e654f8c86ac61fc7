// What start-up shows and runs once the shell stands: the banner, read-only variables, the count-down and the
// start-up command.
#pragma once

#include <Uefi.h>

VOID ShellPrintBanner();
EFI_STATUS ShellSetReadOnlyVariables();
// The command from the shell's command line, or startup.nsh after a count-down that ESC cuts short.
EFI_STATUS ShellRunStartup();
