// The file allocation table: kept in memory (read again when the volume may have changed under it). Each
// change goes to every copy before the call that made it returns, the sectors it touched in one write per
// copy: a block I/O call costs firmware far more than its bytes do.
#pragma once

#include "Fat/FatDisk.h"
#include "Fat/FatLayout.h"

namespace FatCore {

using FatChain = FatArray<UINT32>;

class FatTable {
 public:
  EFI_STATUS load(FatDisk &disk, const FatLayout &layout);
  // Reads the table loaded before again, over what it held.
  EFI_STATUS reload();
  // The clusters of a chain in order; EFI_VOLUME_CORRUPTED for a loop or a link out of range.
  EFI_STATUS chain(UINT32 first, FatChain &clusters) const;
  // The cluster at `index` of the chain from `first`, and the number of clusters of that chain (0 from
  // first 0) with its last; EFI_VOLUME_CORRUPTED for a chain that loops, leaves the volume or ends before
  // `index`. Both go on from where the last walk of that chain stopped, so that a file read or written in
  // order walks each link once rather than its whole chain at every call.
  EFI_STATUS seek(UINT32 first, UINTN index, UINT32 &cluster) const;
  EFI_STATUS tail(UINT32 first, UINTN &count, UINT32 &last) const;
  // The cluster after one of a chain, 0 at its end; EFI_VOLUME_CORRUPTED for a link that is free or out of
  // range.
  EFI_STATUS next(UINT32 cluster, UINT32 &following) const;
  // Allocates a new chain of count clusters; EFI_VOLUME_FULL when too few are free.
  EFI_STATUS allocate(UINT32 count, FatChain &clusters);
  // Allocates count clusters with zeroed contents and links them after `last` (0: a new chain). Nothing
  // links to a cluster before it is zeroed, so a failure leaves no stale bytes in a file or a directory.
  EFI_STATUS allocateZeroed(UINT32 count, UINT32 last, FatChain &clusters);
  // The same without zeroing, for a file's clusters past the size its entry records: their old bytes are
  // not part of the file until written.
  EFI_STATUS allocateAfter(UINT32 count, UINT32 last, FatChain &clusters);
  // Frees clusters[keep] onwards; when keep > 0, clusters[keep - 1] then ends the chain.
  EFI_STATUS release(const FatChain &clusters, UINTN keep);
  // The length of a chain, and the chain cut to its first `keep` clusters, both walked in place: they need
  // no memory, so a change can always be undone.
  EFI_STATUS length(UINT32 first, UINTN &count) const;
  EFI_STATUS truncate(UINT32 first, UINTN keep);
  UINT32 freeCount() const;

 private:
  // Where a walk of a chain stopped: `cluster` is the chain's cluster at `index`.
  struct Walk {
    UINT32 first;
    UINTN index;
    UINT32 cluster;
  };
  static constexpr UINTN kWalks = 4;

  UINT32 get(UINT32 cluster) const;
  // Changes the entry in memory only; writeChanges() puts it on the disk. A changed link forgets the walks.
  void set(UINT32 cluster, UINT32 value);
  // The walk kept for a chain; a chain not walked yet is checked whole first (so that a loop is found
  // however little of it is asked for), then gets the slot used longest ago.
  EFI_STATUS walkOf(UINT32 first, Walk *&walk) const;
  // One link on; `ended` (and the walk unmoved) at the chain's end.
  EFI_STATUS advance(Walk &walk, bool &ended) const;
  void forgetWalks() const;
  EFI_STATUS writeChanges();
  EFI_STATUS allocateLinked(UINT32 count, UINT32 last, bool zeroed, FatChain &clusters);

  FatDisk *disk_ = nullptr;
  FatLayout layout_{};
  FatBuffer bytes_;
  // The bytes set() changed since the last writeChanges(): [changedFrom_, changedTo_).
  UINTN changedFrom_ = ~UINTN(0);
  UINTN changedTo_ = 0;
  // No cluster below it is free: allocation looks from there.
  UINT32 freeFrom_ = 2;
  mutable Walk walks_[kWalks] = {};
  mutable UINTN oldestWalk_ = 0;
};

}  // namespace FatCore
