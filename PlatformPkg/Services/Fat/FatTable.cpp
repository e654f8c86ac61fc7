#include "Fat/FatTable.h"

#include "Fat/FatTableEntry.h"

namespace FatCore {

EFI_STATUS FatTable::load(FatDisk &disk, const FatLayout &layout) {
  disk_ = &disk;
  layout_ = layout;
  if (!bytes_.resize(disk.platform(), UINTN(layout.fatSectors) * layout.bytesPerSector)) {
    return EFI_OUT_OF_RESOURCES;
  }
  return reload();
}

EFI_STATUS FatTable::reload() {
  changedFrom_ = ~UINTN(0);
  changedTo_ = 0;
  return disk_->read(layout_.fatOffset(0), bytes_.bytes(), bytes_.size());
}

UINT32 FatTable::get(UINT32 cluster) const {
  return TableEntry(layout_.type, bytes_.bytes(), cluster);
}

void FatTable::set(UINT32 cluster, UINT32 value) {
  UINTN at = 0;
  UINTN size = 0;
  SetTableEntry(layout_.type, bytes_.bytes(), cluster, value, at, size);
  changedFrom_ = at < changedFrom_ ? at : changedFrom_;
  changedTo_ = at + size > changedTo_ ? at + size : changedTo_;
}

EFI_STATUS FatTable::writeChanges() {
  if (changedTo_ == 0) {
    return EFI_SUCCESS;
  }
  // Whole sectors from the table in memory: no old contents need reading first.
  const UINTN sector = layout_.bytesPerSector;
  UINTN from = changedFrom_ / sector * sector;
  UINTN to = (changedTo_ + sector - 1) / sector * sector;
  changedFrom_ = ~UINTN(0);
  changedTo_ = 0;
  for (UINT32 copy = 0; copy < layout_.fatCount; ++copy) {
    if (EFI_STATUS status = disk_->write(layout_.fatOffset(copy) + from, bytes_.bytes() + from, to - from);
        EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::chain(UINT32 first, FatChain &clusters) const {
  clusters.clear();
  UINT32 limit = layout_.clusterCount + 2;
  for (UINT32 cluster = first; cluster != 0;) {
    if (cluster < 2 || cluster >= limit || clusters.count() >= layout_.clusterCount) {
      return EFI_VOLUME_CORRUPTED;
    }
    if (!clusters.append(disk_->platform(), cluster)) {
      return EFI_OUT_OF_RESOURCES;
    }
    UINT32 next = get(cluster);
    if (EndsChain(layout_.type, next)) {
      break;
    }
    cluster = next == 0 ? limit : next;  // a free cluster inside a chain is corruption too
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::allocate(UINT32 count, FatChain &clusters) {
  clusters.clear();
  for (UINT32 cluster = 2; cluster < layout_.clusterCount + 2 && clusters.count() < count; ++cluster) {
    if (get(cluster) == 0 && !clusters.append(disk_->platform(), cluster)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (clusters.count() < count) {
    clusters.clear();
    return EFI_VOLUME_FULL;
  }
  for (UINTN i = 0; i < clusters.count(); ++i) {
    set(clusters[i], i + 1 < clusters.count() ? clusters[i + 1] : ChainEndMark(layout_.type));
  }
  return writeChanges();
}

EFI_STATUS FatTable::allocateZeroed(UINT32 count, UINT32 last, FatChain &clusters) {
  return allocateLinked(count, last, true, clusters);
}

EFI_STATUS FatTable::allocateAfter(UINT32 count, UINT32 last, FatChain &clusters) {
  return allocateLinked(count, last, false, clusters);
}

EFI_STATUS FatTable::allocateLinked(UINT32 count, UINT32 last, bool zeroed, FatChain &clusters) {
  EFI_STATUS status = allocate(count, clusters);
  // Clusters that follow each other on the disk are zeroed together.
  for (UINTN i = 0; zeroed && !EFI_ERROR(status) && i < clusters.count();) {
    UINTN run = 1;
    while (i + run < clusters.count() && clusters[i + run] == clusters[i] + run) {
      ++run;
    }
    status = disk_->zero(layout_.clusterOffset(clusters[i]), run * layout_.clusterBytes());
    i += run;
  }
  if (!EFI_ERROR(status) && last != 0 && !clusters.empty()) {
    set(last, clusters[0]);
    status = writeChanges();
  }
  if (EFI_ERROR(status)) {
    (void)release(clusters, 0);  // best effort: the failure that matters is already in hand
    clusters.clear();
  }
  return status;
}

EFI_STATUS FatTable::release(const FatChain &clusters, UINTN keep) {
  if (keep > 0 && keep <= clusters.count()) {
    set(clusters[keep - 1], ChainEndMark(layout_.type));
  }
  for (UINTN i = keep; i < clusters.count(); ++i) {
    set(clusters[i], 0);
  }
  return writeChanges();
}

EFI_STATUS FatTable::length(UINT32 first, UINTN &count) const {
  count = 0;
  for (UINT32 cluster = first; cluster != 0; ++count) {
    if (cluster < 2 || cluster >= layout_.clusterCount + 2 || count >= layout_.clusterCount) {
      return EFI_VOLUME_CORRUPTED;
    }
    UINT32 next = get(cluster);
    cluster = EndsChain(layout_.type, next) ? 0 : next == 0 ? layout_.clusterCount + 2 : next;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::truncate(UINT32 first, UINTN keep) {
  UINTN total = 0;
  if (EFI_STATUS status = length(first, total); EFI_ERROR(status)) {
    return status;  // a damaged chain is left as it is
  }
  UINT32 cluster = first;
  for (UINTN index = 0; index < total; ++index) {
    UINT32 next = get(cluster);
    if (index + 1 == keep || index >= keep) {
      set(cluster, index + 1 == keep ? ChainEndMark(layout_.type) : 0);
    }
    cluster = next;
  }
  return writeChanges();
}

UINT32 FatTable::freeCount() const {
  UINT32 free = 0;
  for (UINT32 cluster = 2; cluster < layout_.clusterCount + 2; ++cluster) {
    free += get(cluster) == 0 ? 1 : 0;
  }
  return free;
}

}  // namespace FatCore
