/*
 * Reads the system's real-time clock and converts it to an EFI_TIME.
 */
#include "Devices/Storage/Fat/FatTime.h"

#include "Devices/Storage/EfiTime.h"

namespace hostfw::storage::fat {

EFI_TIME NowUtc() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return ToEfiTime(now);
}

}  // namespace hostfw::storage::fat
