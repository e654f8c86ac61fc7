#include "Level2FileEngines.h"

SHELL_STATUS EFIAPI ShellCommandRunMv(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) { return SHELL_UNSUPPORTED; }
