// The file allocation table: read once, kept in memory, every change written to each copy.
#pragma once

#include <cstdint>
#include <vector>

#include "Devices/Storage/Fat/FatLayout.h"

namespace hostfw::storage::fat {

class FatTable {
 public:
  FatTable(SectorIo &io, const FatLayout &layout) : io_(&io), layout_(layout) {}

  EFI_STATUS load();
  // The clusters of a chain in order; EFI_VOLUME_CORRUPTED for a loop or a link out of range.
  EFI_STATUS chain(uint32_t first, std::vector<uint32_t> &clusters) const;
  // Allocates count clusters linked after `last` (0: a new chain); EFI_VOLUME_FULL when too few are free.
  EFI_STATUS allocate(uint32_t count, uint32_t last, std::vector<uint32_t> &clusters);
  // Frees clusters[keep] onwards; when keep > 0, clusters[keep - 1] then ends the chain.
  EFI_STATUS release(const std::vector<uint32_t> &clusters, size_t keep);
  uint32_t freeCount() const;

 private:
  uint32_t get(uint32_t cluster) const;
  EFI_STATUS set(uint32_t cluster, uint32_t value);

  SectorIo *io_;
  FatLayout layout_;
  std::vector<uint8_t> bytes_;
};

}  // namespace hostfw::storage::fat
