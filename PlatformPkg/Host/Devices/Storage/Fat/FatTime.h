// FAT's packed dates and times (two-second steps from 1980, no zone) as EFI_TIME stamps in UTC.
#pragma once

#include <cstdint>

#include "Uefi.h"

namespace hostfw::storage::fat {

EFI_TIME FromFatTime(uint32_t date, uint32_t time, uint32_t tenths);
// The stamp moved to UTC first; years outside 1980-2107 are clamped to the nearest FAT can hold.
void ToFatTime(const EFI_TIME &stamp, uint32_t &date, uint32_t &time, uint32_t &tenths);
EFI_TIME NowUtc();

}  // namespace hostfw::storage::fat
