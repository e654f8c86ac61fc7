// What map changes: names deleted, assigned and added, and the block devices looked at again.
#pragma once

#include <Library/HandleParsingLib.h>

#include "Map.h"

// Removes one name matching Pattern from each device; EFI_NOT_FOUND when none was removed.
EFI_STATUS MapDelete(IN CONST CHAR16 *Pattern);
// Gives the device Target names the new name Name, then shows it.
SHELL_STATUS MapAssign(IN CONST CHAR16 *Name, IN CONST CHAR16 *Target, IN BOOLEAN Sfo);
// Names each file system that has no name yet with the next default name and its consistent name.
EFI_STATUS MapAddNewDevices();
VOID MapTouchBlockDevices();
