// What must hold of a port's settings before the form stores them.
#pragma once

#include <Uefi.h>

#include "IScsiConfig.h"

// The message that refuses the settings, or NULL when they may be stored. Only an enabled port is checked:
// its gateway against its own subnet (unless DHCP gives the addresses), its target (unless DHCP gives it) and
// the CHAP names and secrets its CHAP type needs.
const CHAR16 *IscsiSaveProblem(IN CONST ISCSI_SESSION_SETTINGS *Session, IN CONST ISCSI_CHAP_CONFIG_DATA *Chap);
