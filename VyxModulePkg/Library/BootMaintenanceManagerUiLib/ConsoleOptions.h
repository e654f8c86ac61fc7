// The console devices and serial terminals of the boot maintenance pages: read from the console variables and
// the serial ports of the machine, shown as check boxes and terminal settings, and written back as ConIn,
// ConOut and ErrOut.
#pragma once

#include <Uefi.h>

#include "BmmData.h"

inline constexpr UINTN CONSOLE_KINDS = 3;  // input, output, standard error, in the record's order

// The strings of the attribute tables, stored once in the pages' package.
void StoreTerminalAttributeStrings(EFI_HII_HANDLE HiiHandle);
void ReadConsoleMenus(EFI_HII_HANDLE HiiHandle);
void FreeConsoleMenus();
void FillConsoleRecord(BMM_FAKE_NV_DATA *Data);
void AppendConsoleChecks(VOID *OpCodes, UINTN Kind);
// A reference to the settings page of each terminal, and that page's questions for one terminal (none for a
// terminal that is not there).
void AppendTerminalList(VOID *OpCodes);
void AppendTerminalAttributes(VOID *OpCodes, UINTN Terminal);
// The check boxes of one kind into its console variable.
EFI_STATUS CommitConsoleChecks(const BMM_FAKE_NV_DATA *Data, UINTN Kind);
// The terminal settings into the terminals' paths and every console variable that names them.
EFI_STATUS CommitTerminalAttributes(const BMM_FAKE_NV_DATA *Data);
