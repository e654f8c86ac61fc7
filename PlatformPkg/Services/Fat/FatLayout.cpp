/*
 * Turns the raw boot sector into the geometry that the other FAT code computes with. The fields
 * are read first, then checked in an order where each step makes the next calculation valid: field
 * ranges, volume size, data area, FAT type, table size and root directory. The first failed check
 * returns its reason, and the layout is then only partly filled and must not be used.
 */
#include "Fat/FatLayout.h"

namespace FatCore {

namespace {

// Works from the highest byte down; `size` may be at most 4.
UINT32 Little(const UINT8 *bytes, UINTN size) {
  UINT32 value = 0;
  for (UINTN i = size; i > 0; --i) {
    value = (value << 8) | bytes[i - 1];
  }
  return value;
}

bool PowerOfTwo(UINT32 value) {
  // Zero is refused explicitly, which also keeps the division by sectorsPerCluster valid.
  return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

const char *ParseLayout(const UINT8 (&boot)[kBootSectorSize], UINT64 volumeBytes, FatLayout &layout) {
  layout = FatLayout{};
  layout.bytesPerSector = Little(boot + 11, 2);
  layout.sectorsPerCluster = boot[13];
  layout.reservedSectors = Little(boot + 14, 2);
  layout.fatCount = boot[16];
  layout.rootEntries = Little(boot + 17, 2);
  // A zero in the 16-bit field means that the count is in the 32-bit one; the table size below
  // follows the same pattern.
  UINT32 totalSectors = Little(boot + 19, 2) != 0 ? Little(boot + 19, 2) : Little(boot + 32, 4);
  UINT32 fatSectors16 = Little(boot + 22, 2);
  layout.fatSectors = fatSectors16 != 0 ? fatSectors16 : Little(boot + 36, 4);
  if (boot[510] != 0x55 || boot[511] != 0xAA || layout.bytesPerSector < 512 || layout.bytesPerSector > 4096 ||
      !PowerOfTwo(layout.bytesPerSector) || !PowerOfTwo(layout.sectorsPerCluster) || layout.reservedSectors == 0 ||
      layout.fatCount == 0 || layout.fatSectors == 0 || totalSectors == 0) {
    return "no FAT boot sector";
  }
  if (UINT64(totalSectors) * layout.bytesPerSector > volumeBytes) {
    return "the file system is larger than its device";
  }
  // Rounded up to whole sectors: 512 entries of 32 bytes take 32 sectors of 512 bytes. FAT32 has
  // no such region and gets 0.
  UINT32 rootSectors = (layout.rootEntries * 32 + layout.bytesPerSector - 1) / layout.bytesPerSector;
  UINT64 metaSectors = UINT64(layout.reservedSectors) + UINT64(layout.fatCount) * layout.fatSectors + rootSectors;
  // Must precede the lines below: the subtraction for clusterCount would wrap otherwise, and the
  // 32-bit sums fit because they stay below totalSectors.
  if (metaSectors >= totalSectors) {
    return "the file system has no data area";
  }
  layout.firstRootSector = layout.reservedSectors + layout.fatCount * layout.fatSectors;
  layout.firstDataSector = UINT32(metaSectors);
  layout.clusterCount = UINT32((totalSectors - metaSectors) / layout.sectorsPerCluster);
  // The cluster count alone decides the type: 4084 clusters are FAT12, 4085 are FAT16.
  layout.type = layout.clusterCount < 4085    ? FatType::Fat12
                : layout.clusterCount < 65525 ? FatType::Fat16
                                              : FatType::Fat32;
  UINT64 fatBytes = UINT64(layout.fatSectors) * layout.bytesPerSector;
  // Cluster numbers start at 2, so the table has two entries before the first cluster's.
  UINT64 entriesNeeded = UINT64(layout.clusterCount) + 2;
  // A FAT12 entry takes one and a half bytes, rounded up: 5 entries need 8 bytes.
  UINT64 bytesNeeded = layout.type == FatType::Fat12   ? (entriesNeeded * 3 + 1) / 2
                       : layout.type == FatType::Fat16 ? entriesNeeded * 2
                                                       : entriesNeeded * 4;
  if (fatBytes < bytesNeeded) {
    return "the allocation table is too small for the clusters";
  }
  if (layout.type == FatType::Fat32) {
    layout.rootCluster = Little(boot + 44, 4);
    layout.labelOffset = 71;
    if (layout.rootEntries != 0 || layout.rootCluster < 2 || layout.rootCluster >= entriesNeeded) {
      return "the FAT32 root directory is not valid";
    }
  } else {
    layout.labelOffset = 43;
    if (layout.rootEntries == 0) {
      return "the root directory has no entries";
    }
  }
  return nullptr;
}

}  // namespace FatCore
