// The geometry of a FAT volume as its boot sector declares it, checked before anything is trusted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Devices/Storage/Fat/SectorIo.h"

namespace hostfw::storage::fat {

enum class FatType { Fat12, Fat16, Fat32 };

struct FatLayout {
  FatType type;
  uint32_t bytesPerSector;
  uint32_t sectorsPerCluster;
  uint32_t reservedSectors;
  uint32_t fatCount;
  uint32_t fatSectors;
  uint32_t rootEntries;      // FAT12/16: the fixed root directory's slots
  uint32_t rootCluster;      // FAT32: the root directory's first cluster
  uint32_t firstRootSector;  // FAT12/16
  uint32_t firstDataSector;
  uint32_t clusterCount;  // clusters 2 .. clusterCount + 1 hold data
  uint32_t labelOffset;   // of the boot sector's 11-byte label

  uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  uint64_t clusterOffset(uint32_t cluster) const {
    return (uint64_t(cluster - 2) * sectorsPerCluster + firstDataSector) * bytesPerSector;
  }
  uint64_t fatOffset(uint32_t copy) const {
    return (uint64_t(reservedSectors) + uint64_t(copy) * fatSectors) * bytesPerSector;
  }
};

// Nothing, with the reason in error, when the boot sector does not describe a FAT volume that fits.
std::optional<FatLayout> ReadLayout(const SectorIo &io, uint64_t volumeBytes, std::string &error);

}  // namespace hostfw::storage::fat
