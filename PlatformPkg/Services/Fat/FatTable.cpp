/*
 * Holds one copy of the allocation table in memory and answers chain questions from it. Changes go
 * through set(), which widens one dirty byte range, and writeChanges() then sends that range to
 * each copy on the disk. Allocation searches upwards from freeFrom_, which set() lowers when a
 * cluster below it is freed. seek() and tail() resume from a few remembered walks, which set()
 * drops when a link inside a chain changes. load() has to come before the other calls, as it sets
 * the disk, the layout and the buffer they use.
 */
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
  // A start at the highest value and an end of 0 make the empty range, so the first change sets
  // both bounds. Changes not yet written are lost with the old bytes.
  changedFrom_ = ~UINTN(0);
  changedTo_ = 0;
  freeFrom_ = 2;
  forgetWalks();
  return disk_->read(layout_.fatOffset(0), bytes_.bytes(), bytes_.size());
}

UINT32 FatTable::get(UINT32 cluster) const {
  return TableEntry(layout_.type, bytes_.bytes(), cluster);
}

void FatTable::set(UINT32 cluster, UINT32 value) {
  // A walk passes only entries that link on: one that was free or ended a chain can change under it.
  UINT32 old = get(cluster);
  // Appending to a chain keeps the walks: the last cluster's old entry is an end mark, so a walk
  // standing there simply finds the new link when it next advances.
  if (old != 0 && !EndsChain(layout_.type, old)) {
    forgetWalks();
  }
  if (value == 0 && cluster < freeFrom_) {
    freeFrom_ = cluster;
  }
  UINTN at = 0;
  UINTN size = 0;
  SetTableEntry(layout_.type, bytes_.bytes(), cluster, value, at, size);
  // There is a single range, so two changes far apart also cause everything between them to be
  // written.
  changedFrom_ = at < changedFrom_ ? at : changedFrom_;
  changedTo_ = at + size > changedTo_ ? at + size : changedTo_;
}

EFI_STATUS FatTable::writeChanges() {
  if (changedTo_ == 0) {
    return EFI_SUCCESS;
  }
  // Whole sectors from the table in memory: no old contents need reading first.
  const UINTN sector = layout_.bytesPerSector;
  // The range is widened to sector bounds: with 512-byte sectors, bytes 510 to 513 give from 0 and
  // to 1024.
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
    // Valid clusters run from 2 to clusterCount + 1. A chain that already has clusterCount members
    // and still links on must repeat one, so the count test ends a loop.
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

EFI_STATUS FatTable::next(UINT32 cluster, UINT32 &following) const {
  UINT32 value = get(cluster);
  // The end test comes first because end marks are also above the cluster range and would
  // otherwise be reported as corruption.
  if (EndsChain(layout_.type, value)) {
    following = 0;
    return EFI_SUCCESS;
  }
  if (value < 2 || value >= layout_.clusterCount + 2) {
    return EFI_VOLUME_CORRUPTED;  // a free cluster inside a chain is corruption too
  }
  following = value;
  return EFI_SUCCESS;
}

void FatTable::forgetWalks() const {
  for (Walk &walk : walks_) {
    walk = Walk{};
  }
}

EFI_STATUS FatTable::walkOf(UINT32 first, Walk *&walk) const {
  if (first < 2 || first >= layout_.clusterCount + 2) {
    return EFI_VOLUME_CORRUPTED;
  }
  // An unused slot has first 0, which the range check above has already ruled out as a match.
  for (Walk &kept : walks_) {
    if (kept.first == first) {
      walk = &kept;
      return EFI_SUCCESS;
    }
  }
  UINTN count = 0;
  if (EFI_STATUS status = length(first, count); EFI_ERROR(status)) {
    return status;
  }
  // Slots are refilled in turn; finding a kept walk does not change that order.
  walk = &walks_[oldestWalk_];
  oldestWalk_ = (oldestWalk_ + 1) % kWalks;
  *walk = Walk{first, 0, first};
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::advance(Walk &walk, bool &ended) const {
  UINT32 following = 0;
  if (EFI_STATUS status = next(walk.cluster, following); EFI_ERROR(status)) {
    return status;
  }
  // At the end the walk stays on the last cluster, so a later call can go on from there once the
  // chain has grown.
  ended = following == 0;
  if (!ended) {
    if (walk.index + 1 >= layout_.clusterCount) {
      return EFI_VOLUME_CORRUPTED;  // longer than the volume: a loop
    }
    walk.cluster = following;
    ++walk.index;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::seek(UINT32 first, UINTN index, UINT32 &cluster) const {
  Walk *walk = nullptr;
  if (EFI_STATUS status = walkOf(first, walk); EFI_ERROR(status)) {
    return status;
  }
  // Links lead only forward, so an earlier index means starting again from the first cluster.
  if (walk->index > index) {
    *walk = Walk{first, 0, first};
  }
  for (bool ended = false; walk->index < index;) {
    if (EFI_STATUS status = advance(*walk, ended); EFI_ERROR(status) || ended) {
      return EFI_VOLUME_CORRUPTED;  // the chain is shorter than asked
    }
  }
  cluster = walk->cluster;
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::tail(UINT32 first, UINTN &count, UINT32 &last) const {
  count = 0;
  last = 0;
  if (first == 0) {
    return EFI_SUCCESS;
  }
  Walk *walk = nullptr;
  if (EFI_STATUS status = walkOf(first, walk); EFI_ERROR(status)) {
    return status;
  }
  for (bool ended = false; !ended;) {
    if (EFI_STATUS status = advance(*walk, ended); EFI_ERROR(status)) {
      return status;
    }
  }
  // The index counts from 0, so a walk resting on the last cluster at index 4 means five clusters.
  count = walk->index + 1;
  last = walk->cluster;
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::allocate(UINT32 count, FatChain &clusters) {
  clusters.clear();
  // The clusters are only collected here. The table is left untouched until enough are found, so a
  // full volume changes no entry.
  for (UINT32 cluster = freeFrom_; cluster < layout_.clusterCount + 2 && clusters.count() < count; ++cluster) {
    if (get(cluster) == 0 && !clusters.append(disk_->platform(), cluster)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (clusters.count() < count) {
    clusters.clear();
    return EFI_VOLUME_FULL;
  }
  freeFrom_ = clusters.back() + 1;
  // Each cluster links to the next one collected: free clusters 5, 6 and 9 become 5 to 6, 6 to 9,
  // and 9 gets the end mark.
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
    // Clusters 5, 6, 7 and 9 take two calls: three clusters from 5, then one at 9.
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
  // With keep 0 there is no cluster left to carry an end mark, and the loop below frees them all.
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
    // A free entry is turned into a number just past the valid range, so the next turn reports it
    // as corruption; 0 ends the loop normally.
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
    // The link is read before set() overwrites it. For a chain of four with keep 2, index 1 gets
    // the end mark and indexes 2 and 3 become free.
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
  // Counted afresh over the whole table at each call.
  for (UINT32 cluster = 2; cluster < layout_.clusterCount + 2; ++cluster) {
    free += get(cluster) == 0 ? 1 : 0;
  }
  return free;
}

}  // namespace FatCore
