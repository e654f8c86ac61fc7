// Boot From File: an image picked in the file explorer is started as a boot option of its own, in the console
// mode the boot found, and the explorer is shown again when it returns.
#pragma once

#include <Uefi.h>
#include <Library/BootManagerUiLib.h>

VOID BootFromFile(const CONSOLE_MODE_RECORD *ConsoleMode);
