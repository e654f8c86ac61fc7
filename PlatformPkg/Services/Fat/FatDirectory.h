// One directory of a FAT volume: its entry slots wherever they lie (the fixed root region or a
// cluster chain), read whole, with long names assembled and checked against their short entry.
#pragma once

#include "Fat/FatEntry.h"
#include "Fat/FatTable.h"

namespace FatCore {

// A name as the caller holds it: not terminated.
struct FatName {
  const CHAR16 *chars;
  UINTN length;
};

inline constexpr UINTN kLongestName = 255;
// A damaged run of long-name entries may spell more than a name can hold; what fits is kept.
inline constexpr UINTN kNameCapacity = 0x1F * kLongNameChars;

struct DirEntry {
  CHAR16 name[kNameCapacity];
  UINTN nameLength;
  RawEntry raw;
  UINTN firstSlot;  // the first long-name slot, or the short entry's when there is none
  UINTN shortSlot;

  FatName asName() const { return {name, nameLength}; }
};

class FatDirectory {
 public:
  // firstCluster 0 is the root directory.
  EFI_STATUS load(FatDisk &disk, const FatLayout &layout, FatTable &table, UINT32 firstCluster);

  // The next file or directory from slot `at` on, without ".", ".." and the volume label; false at the end.
  bool next(UINTN &at, DirEntry &entry) const;
  bool find(FatName exactName, DirEntry &entry) const;
  bool labelEntry(DirEntry &entry) const;
  bool empty() const;
  // Writes a name's entries (a long name when it needs one) with the given short entry's fields.
  EFI_STATUS add(FatName name, RawEntry shortEntry, DirEntry &added);
  EFI_STATUS addRaw(const RawEntry &entry);
  EFI_STATUS remove(const DirEntry &entry);
  EFI_STATUS update(const DirEntry &entry);
  // Points the ".." entry at another parent (0 for the root).
  EFI_STATUS setParent(UINT32 cluster);

 private:
  bool shortNameTaken(const UINT8 *shortName) const;
  // Finds `count` free slots in a row, growing a chained directory when needed.
  EFI_STATUS freeSlots(UINTN count, UINTN &first);
  EFI_STATUS writeSlot(UINTN slot);
  const FatPlatform &platform() const { return disk_->platform(); }

  FatDisk *disk_ = nullptr;
  const FatLayout *layout_ = nullptr;
  FatTable *table_ = nullptr;
  UINT32 firstCluster_ = 0;
  FatChain clusters_;
  FatArray<UINT64> offsets_;  // of each slot on the volume
  FatArray<RawEntry> slots_;
};

}  // namespace FatCore
