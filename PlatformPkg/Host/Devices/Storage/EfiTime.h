// EFI_TIME and host time: stamps are kept in UTC; a stamp with a time zone is moved by it
// (local time = UTC - TimeZone), one without is taken as UTC.
#pragma once

#include <ctime>

#include "Uefi.h"

namespace hostfw::storage {

bool ValidEfiTime(const EFI_TIME &time);
bool IsZeroEfiTime(const EFI_TIME &time);
EFI_TIME ToEfiTime(const timespec &utc);
// The caller has checked the stamp with ValidEfiTime.
timespec ToTimespec(const EFI_TIME &time);

}  // namespace hostfw::storage
