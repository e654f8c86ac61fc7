// The console output mode page: the text modes the console output accepts, the one of the setup text mode
// marked, and the chosen one kept as the setup text mode, which the menu's pages are drawn in after a reset.
#pragma once

#include <Uefi.h>

#include "BmmData.h"

// The number of the console output's text mode of the setup text mode's size; Unchanged when there is none.
UINT16 FindConsoleOutMode(UINT16 Unchanged);
// The page's one-of over the accepted modes, with Data's ConsoleOutMode set from the setup text mode first;
// nothing when the console output accepts no mode.
VOID AppendConsoleModes(EFI_HII_HANDLE HiiHandle, VOID *OpCodes, BMM_FAKE_NV_DATA *Data);
// The size of Data's ConsoleOutMode as the setup text mode; EFI_UNSUPPORTED for a mode the console refuses.
EFI_STATUS CommitConsoleOutMode(const BMM_FAKE_NV_DATA *Data);
