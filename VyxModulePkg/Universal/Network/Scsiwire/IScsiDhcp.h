// One DHCP exchange before the login, for a controller whose addresses (and perhaps target) come from DHCP.
#pragma once

#include "IScsiSession.h"

// Fills the session's copy of the settings from a lease (address, mask, router; the DNS servers and the
// server for the boot table) and, with TargetFromDhcp, the target from the first offer whose root path is
// a good iSCSI one. The lease is not kept. EFI_NO_MAPPING without a lease, EFI_NOT_FOUND when no offer
// named a target, EFI_INVALID_PARAMETER for a malformed DNS or server option.
EFI_STATUS IscsiDhcpExchange(IN OUT ISCSI_SESSION *Session);
