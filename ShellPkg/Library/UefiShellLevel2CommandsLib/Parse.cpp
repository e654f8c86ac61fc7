#include "Level2Commands.h"

SHELL_STATUS EFIAPI ShellCommandRunParse(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) { return SHELL_UNSUPPORTED; }
