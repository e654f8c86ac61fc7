#include "Devices/Storage/Fat/FatLayout.h"

#include <cstring>

namespace hostfw::storage::fat {

namespace {

uint32_t Little(const uint8_t *bytes, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i > 0; --i) {
    value = (value << 8) | bytes[i - 1];
  }
  return value;
}

bool PowerOfTwo(uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

std::optional<FatLayout> ReadLayout(const SectorIo &io, uint64_t volumeBytes, std::string &error) {
  uint8_t boot[512];
  if (EFI_ERROR(io.read(0, boot, sizeof boot))) {
    error = "the boot sector cannot be read";
    return std::nullopt;
  }
  FatLayout layout{};
  layout.bytesPerSector = Little(boot + 11, 2);
  layout.sectorsPerCluster = boot[13];
  layout.reservedSectors = Little(boot + 14, 2);
  layout.fatCount = boot[16];
  layout.rootEntries = Little(boot + 17, 2);
  uint32_t totalSectors = Little(boot + 19, 2) != 0 ? Little(boot + 19, 2) : Little(boot + 32, 4);
  uint32_t fatSectors16 = Little(boot + 22, 2);
  layout.fatSectors = fatSectors16 != 0 ? fatSectors16 : Little(boot + 36, 4);
  if (boot[510] != 0x55 || boot[511] != 0xAA || layout.bytesPerSector < 512 || layout.bytesPerSector > 4096 ||
      !PowerOfTwo(layout.bytesPerSector) || !PowerOfTwo(layout.sectorsPerCluster) || layout.reservedSectors == 0 ||
      layout.fatCount == 0 || layout.fatSectors == 0 || totalSectors == 0) {
    error = "no FAT boot sector";
    return std::nullopt;
  }
  if (uint64_t(totalSectors) * layout.bytesPerSector > volumeBytes) {
    error = "the file system is larger than its device";
    return std::nullopt;
  }
  uint32_t rootSectors = (layout.rootEntries * 32 + layout.bytesPerSector - 1) / layout.bytesPerSector;
  uint64_t metaSectors = uint64_t(layout.reservedSectors) + uint64_t(layout.fatCount) * layout.fatSectors + rootSectors;
  if (metaSectors >= totalSectors) {
    error = "the file system has no data area";
    return std::nullopt;
  }
  layout.firstRootSector = layout.reservedSectors + layout.fatCount * layout.fatSectors;
  layout.firstDataSector = uint32_t(metaSectors);
  layout.clusterCount = uint32_t((totalSectors - metaSectors) / layout.sectorsPerCluster);
  layout.type = layout.clusterCount < 4085    ? FatType::Fat12
                : layout.clusterCount < 65525 ? FatType::Fat16
                                              : FatType::Fat32;
  uint64_t fatBytes = uint64_t(layout.fatSectors) * layout.bytesPerSector;
  uint64_t entriesNeeded = uint64_t(layout.clusterCount) + 2;
  uint64_t bytesNeeded = layout.type == FatType::Fat12   ? (entriesNeeded * 3 + 1) / 2
                         : layout.type == FatType::Fat16 ? entriesNeeded * 2
                                                         : entriesNeeded * 4;
  if (fatBytes < bytesNeeded) {
    error = "the allocation table is too small for the clusters";
    return std::nullopt;
  }
  if (layout.type == FatType::Fat32) {
    layout.rootCluster = Little(boot + 44, 4);
    layout.labelOffset = 71;
    if (layout.rootEntries != 0 || layout.rootCluster < 2 || layout.rootCluster >= entriesNeeded) {
      error = "the FAT32 root directory is not valid";
      return std::nullopt;
    }
  } else {
    layout.labelOffset = 43;
    if (layout.rootEntries == 0) {
      error = "the root directory has no entries";
      return std::nullopt;
    }
  }
  return layout;
}

}  // namespace hostfw::storage::fat
