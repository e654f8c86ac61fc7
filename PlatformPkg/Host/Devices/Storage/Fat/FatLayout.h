// The geometry of a FAT volume, read from its boot sector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <Fat/FatLayout.h>

#include "Devices/Storage/Fat/SectorIo.h"

namespace hostfw::storage::fat {

using FatCore::FatLayout;
using FatCore::FatType;

// Nothing, with the reason in error, when the boot sector does not describe a FAT volume that fits.
std::optional<FatLayout> ReadLayout(const SectorIo &io, uint64_t volumeBytes, std::string &error);

}  // namespace hostfw::storage::fat
