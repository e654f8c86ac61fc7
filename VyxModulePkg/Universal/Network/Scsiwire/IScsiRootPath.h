// The iSCSI root path a DHCP server hands out (option 17): "iscsi:" server ":" protocol ":" port ":" LUN ":"
// target name, the name being the rest and free to hold ':' itself.
#pragma once

#include <Uefi.h>

#include "IScsiConfig.h"

// Takes the target's address, port, LUN and name from the option's Length bytes into Config, which is left
// as it was unless the whole path is good. EFI_NOT_FOUND when it is not an iSCSI root path at all,
// EFI_INVALID_PARAMETER (or the name check's error) when it is one but malformed.
EFI_STATUS IscsiParseRootPath(IN CONST UINT8 *Option, IN UINTN Length, IN OUT ISCSI_SESSION_SETTINGS *Config);
