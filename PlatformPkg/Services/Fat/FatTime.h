// FAT's packed dates and times (two-second steps from 1980, no zone) as EFI_TIME stamps in UTC.
#pragma once

#include <Uefi.h>

namespace FatCore {

// A stamp EFI_TIME can hold: a real date from 1900 to 9999, a time of day, a zone within a day or unspecified.
bool ValidTime(const EFI_TIME &time);
// A zero or damaged date reads as the start of 1980.
EFI_TIME FromFatTime(UINT32 date, UINT32 time, UINT32 tenths);
// The stamp moved to UTC first (local time = UTC - TimeZone; unspecified is UTC); years outside 1980-2107
// are clamped to the nearest FAT can hold. The caller has checked the stamp with ValidTime.
void ToFatTime(const EFI_TIME &stamp, UINT32 &date, UINT32 &time, UINT32 &tenths);

}  // namespace FatCore
