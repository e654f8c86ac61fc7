/*
 * Answers lookups from the first table copy, held in memory, and sends changes to memory and then
 * to the copies on the volume. load must succeed before the other calls, which index the buffer it
 * fills. chain yields the cluster list that release takes.
 */
#include "Devices/Storage/Fat/FatTable.h"

#include <Fat/FatTableEntry.h>

namespace hostfw::storage::fat {

EFI_STATUS FatTable::load() {
  bytes_.resize(size_t(layout_.fatSectors) * layout_.bytesPerSector);
  return io_->read(layout_.fatOffset(0), bytes_.data(), bytes_.size());
}

uint32_t FatTable::get(uint32_t cluster) const {
  return FatCore::TableEntry(layout_.type, bytes_.data(), cluster);
}

// Memory changes first, so after a failed write it holds the new value although some copies on the
// volume may not.
EFI_STATUS FatTable::set(uint32_t cluster, uint32_t value) {
  UINTN at = 0;
  UINTN size = 0;
  FatCore::SetTableEntry(layout_.type, bytes_.data(), cluster, value, at, size);
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    if (EFI_STATUS status = io_->write(layout_.fatOffset(copy) + at, bytes_.data() + at, size); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::chain(uint32_t first, std::vector<uint32_t> &clusters) const {
  clusters.clear();
  // Clusters are numbered from 2: with 100 of them the last is 101 and the limit 102.
  uint32_t limit = layout_.clusterCount + 2;
  for (uint32_t cluster = first; cluster != 0;) {
    // A chain cannot be longer than the volume has clusters, so a further link after that many
    // means a loop.
    if (cluster < 2 || cluster >= limit || clusters.size() >= layout_.clusterCount) {
      return EFI_VOLUME_CORRUPTED;
    }
    clusters.push_back(cluster);
    uint32_t next = get(cluster);
    if (FatCore::EndsChain(layout_.type, next)) {
      break;
    }
    cluster = next == 0 ? limit : next;  // a free cluster inside a chain is corruption too
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::allocate(uint32_t count, uint32_t last, std::vector<uint32_t> &clusters) {
  clusters.clear();
  // Candidates are gathered before anything is written, so a full volume leaves the table
  // unchanged.
  for (uint32_t cluster = 2; cluster < layout_.clusterCount + 2 && clusters.size() < count; ++cluster) {
    if (get(cluster) == 0) {
      clusters.push_back(cluster);
    }
  }
  if (clusters.size() < count) {
    clusters.clear();
    return EFI_VOLUME_FULL;
  }
  for (size_t i = 0; i < clusters.size(); ++i) {
    uint32_t value = i + 1 < clusters.size() ? clusters[i + 1] : FatCore::ChainEndMark(layout_.type);
    if (EFI_STATUS status = set(clusters[i], value); EFI_ERROR(status)) {
      return status;
    }
  }
  // The old chain is joined last; if linking the new clusters fails, it still ends where it did.
  if (last != 0 && !clusters.empty()) {
    return set(last, clusters.front());
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::release(const std::vector<uint32_t> &clusters, size_t keep) {
  // The kept part is ended before the rest is freed, so it never leads into free clusters.
  if (keep > 0 && keep <= clusters.size()) {
    if (EFI_STATUS status = set(clusters[keep - 1], FatCore::ChainEndMark(layout_.type)); EFI_ERROR(status)) {
      return status;
    }
  }
  for (size_t i = keep; i < clusters.size(); ++i) {
    if (EFI_STATUS status = set(clusters[i], 0); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

uint32_t FatTable::freeCount() const {
  uint32_t free = 0;
  for (uint32_t cluster = 2; cluster < layout_.clusterCount + 2; ++cluster) {
    free += get(cluster) == 0 ? 1 : 0;
  }
  return free;
}

}  // namespace hostfw::storage::fat
