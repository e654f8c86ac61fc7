#include "Level2Commands.h"

SHELL_STATUS EFIAPI ShellCommandRunLoad(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) { return SHELL_UNSUPPORTED; }
