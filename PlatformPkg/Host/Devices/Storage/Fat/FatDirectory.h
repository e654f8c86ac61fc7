// One directory of a FAT volume: its entry slots wherever they lie (the fixed root region or a
// cluster chain), read whole, with long names assembled and checked against their short entry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Devices/Storage/Fat/FatEntry.h"
#include "Devices/Storage/Fat/FatTable.h"

namespace hostfw::storage::fat {

struct DirEntry {
  std::u16string name;
  RawEntry raw;
  size_t firstSlot;  // the first long-name slot, or the short entry's when there is none
  size_t shortSlot;
};

class FatDirectory {
 public:
  // firstCluster 0 is the root directory.
  static EFI_STATUS Load(SectorIo &io, const FatLayout &layout, FatTable &table, uint32_t firstCluster,
                         FatDirectory &directory);

  // Files and directories, without ".", ".." and the volume label.
  std::vector<DirEntry> entries() const;
  std::optional<DirEntry> find(std::u16string_view exactName) const;
  std::optional<DirEntry> labelEntry() const;
  // Writes a name's entries (a long name when it needs one) with the given short entry's fields.
  EFI_STATUS add(std::u16string_view name, RawEntry shortEntry, DirEntry &added);
  EFI_STATUS addRaw(const RawEntry &entry);
  EFI_STATUS remove(const DirEntry &entry);
  EFI_STATUS update(const DirEntry &entry);
  // Points the ".." entry at another parent (0 for the root).
  EFI_STATUS setParent(uint32_t cluster);

 private:
  std::vector<DirEntry> scan(bool withSpecial) const;
  bool shortNameTaken(const ShortName &name) const;
  // Finds `count` free slots in a row, growing a chained directory when needed.
  EFI_STATUS freeSlots(size_t count, size_t &first);
  EFI_STATUS writeSlot(size_t slot);

  SectorIo *io_ = nullptr;
  const FatLayout *layout_ = nullptr;
  FatTable *table_ = nullptr;
  uint32_t firstCluster_ = 0;
  std::vector<uint32_t> clusters_;
  std::vector<uint64_t> offsets_;  // of each slot on the volume
  std::vector<RawEntry> slots_;
};

}  // namespace hostfw::storage::fat
