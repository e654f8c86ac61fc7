// EFI_TIME and host time. A host file's stamps are instants; a folder volume shows them in the host's local time
// (TZ) with that time's zone (local time = UTC - TimeZone), as the host's own listings do. A stamp given with a
// zone names its instant through it; one with EFI_UNSPECIFIED_TIMEZONE is the host's local time.
#pragma once

#include <ctime>

#include "Uefi.h"

namespace hostfw::storage {

bool ValidEfiTime(const EFI_TIME &time);
bool IsZeroEfiTime(const EFI_TIME &time);
// UTC, zone 0.
EFI_TIME ToEfiTime(const timespec &utc);
// The host's local time of the instant, with its zone.
EFI_TIME ToLocalEfiTime(const timespec &instant);
// The caller has checked the stamp with ValidEfiTime.
timespec ToTimespec(const EFI_TIME &time);

}  // namespace hostfw::storage
