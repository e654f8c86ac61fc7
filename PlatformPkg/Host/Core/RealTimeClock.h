// The time of day for GetTime and SetTime: the host's clock (or, on the virtual clock, a fixed start that
// moves with virtual time) plus the offset SetTime makes, with the time zone and daylight flags it sets.
#pragma once

#include <Uefi.h>

#include "Core/Clock.h"

#include <cstdint>

namespace hostfw {

class RealTimeClock {
 public:
  explicit RealTimeClock(Clock &clock) : clock_(clock) {}

  EFI_STATUS Get(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) const;
  EFI_STATUS Set(const EFI_TIME *time);
  // The specification's ranges, day of month and leap years included.
  static bool IsValid(const EFI_TIME &time);

 private:
  std::int64_t BaseNanoseconds() const;

  Clock &clock_;
  // Nanoseconds added to the base: wide, since year 9999 is further away than 64 bits of nanoseconds reach.
  __int128 offset_ = 0;
  INT16 timeZone_ = EFI_UNSPECIFIED_TIMEZONE;
  UINT8 daylight_ = 0;
};

}  // namespace hostfw
