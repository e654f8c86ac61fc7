// The geometry of a FAT volume as its boot sector declares it, checked before anything is trusted.
#pragma once

#include <Uefi.h>

namespace FatCore {

enum class FatType { Fat12, Fat16, Fat32 };

inline constexpr UINTN kBootSectorSize = 512;

struct FatLayout {
  FatType type;
  UINT32 bytesPerSector;
  UINT32 sectorsPerCluster;
  UINT32 reservedSectors;
  UINT32 fatCount;
  UINT32 fatSectors;
  UINT32 rootEntries;      // FAT12/16: the fixed root directory's slots
  UINT32 rootCluster;      // FAT32: the root directory's first cluster
  UINT32 firstRootSector;  // FAT12/16
  UINT32 firstDataSector;
  UINT32 clusterCount;  // clusters 2 .. clusterCount + 1 hold data
  UINT32 labelOffset;   // of the boot sector's 11-byte label

  UINT32 clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  UINT64 clusterOffset(UINT32 cluster) const {
    return (UINT64(cluster - 2) * sectorsPerCluster + firstDataSector) * bytesPerSector;
  }
  UINT64 fatOffset(UINT32 copy) const { return (UINT64(reservedSectors) + UINT64(copy) * fatSectors) * bytesPerSector; }
};

// Fills layout from a boot sector on a device of volumeBytes; the reason it cannot, or nullptr.
const char *ParseLayout(const UINT8 (&boot)[kBootSectorSize], UINT64 volumeBytes, FatLayout &layout);

}  // namespace FatCore
