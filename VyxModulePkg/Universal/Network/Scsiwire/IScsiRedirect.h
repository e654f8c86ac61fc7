// A target's answer that sends the login elsewhere: its TargetAddress items, "address[:port][,tag]".
#pragma once

#include <Uefi.h>

#include "IScsiConfig.h"

// Takes the first TargetAddress of Length bytes of login data that names a dotted-decimal address (and a
// port of 1 to 65535, or none for the default) into Config's target address and port together. Items that
// begin with no digit, or carry a tag without a port, are passed over. EFI_MEDIA_CHANGED when one was taken;
// else EFI_INVALID_PARAMETER when an item was malformed, EFI_NOT_FOUND when there was none, and
// EFI_PROTOCOL_ERROR when the data is not key=value items. Config is changed only on EFI_MEDIA_CHANGED.
EFI_STATUS IscsiTakeRedirect(IN OUT CHAR8 *Data, IN UINT32 Length, IN OUT ISCSI_SESSION_SETTINGS *Config);
