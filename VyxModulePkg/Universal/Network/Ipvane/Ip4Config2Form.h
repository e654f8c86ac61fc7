// The configuration form of a service, published with its configuration protocol and removed with it.
#pragma once

#include "Ip4Service.h"

// Publishes the form on a child handle of the controller (nothing when the firmware has no HII database).
EFI_STATUS Ip4Config2FormInit(IP4_CONFIG2_INSTANCE *Instance);
// Removes whatever the install made; safe on a partly installed form.
VOID Ip4Config2FormUnload(IP4_CONFIG2_INSTANCE *Instance);
