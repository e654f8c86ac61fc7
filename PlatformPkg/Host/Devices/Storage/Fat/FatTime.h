// FAT's packed times as EFI_TIME stamps in UTC, and the host's clock for the stamps it writes.
#pragma once

#include <Fat/FatTime.h>

namespace hostfw::storage::fat {

using FatCore::FromFatTime;
using FatCore::ToFatTime;
EFI_TIME NowUtc();

}  // namespace hostfw::storage::fat
