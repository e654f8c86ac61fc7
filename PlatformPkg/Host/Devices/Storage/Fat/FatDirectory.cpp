/*
 * Holds a FAT directory as an in-memory array of raw entries, slots_, with the disk position of
 * each in offsets_. Load fills both, from the fixed root region or a cluster chain, and must come
 * before other calls. Lookups decode slots_ through scan or search it directly, while changes edit
 * a slot and then write it through. Slot numbers in a DirEntry index these arrays, so they belong
 * to the directory object that produced them.
 */
#include "Devices/Storage/Fat/FatDirectory.h"

#include <cstring>

#include "Devices/Storage/FatNames.h"

namespace hostfw::storage::fat {

namespace {

// The long-name pattern includes the volume-label bit, so the attribute must be compared as a
// whole before that bit is tested alone.
bool IsLongEntry(const RawEntry &entry) {
  return (entry[11] & 0x3F) == kAttrLongName;
}

// The 13 characters a long-name entry holds, at their byte offsets.
constexpr size_t kLongCharOffsets[kLongNameChars] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

}  // namespace

// Keeps pointers to io, layout and table, which must outlive the directory. After a failure the
// directory may be partly filled.
EFI_STATUS FatDirectory::Load(SectorIo &io, const FatLayout &layout, FatTable &table, uint32_t firstCluster,
                              FatDirectory &directory) {
  directory = FatDirectory();
  directory.io_ = &io;
  directory.layout_ = &layout;
  directory.table_ = &table;
  directory.firstCluster_ = firstCluster;
  // Cluster 0 means the root. On FAT32 the root is an ordinary chain, so its real first cluster is
  // substituted; a firstCluster_ still 0 afterwards marks the fixed root region, which freeSlots
  // will not extend.
  if (firstCluster == 0 && layout.type == FatType::Fat32) {
    firstCluster = layout.rootCluster;
    directory.firstCluster_ = firstCluster;
  }
  if (firstCluster == 0) {
    uint64_t base = uint64_t(layout.firstRootSector) * layout.bytesPerSector;
    for (uint32_t i = 0; i < layout.rootEntries; ++i) {
      directory.offsets_.push_back(base + uint64_t(i) * kEntrySize);
    }
  } else {
    if (EFI_STATUS status = table.chain(firstCluster, directory.clusters_); EFI_ERROR(status)) {
      return status;
    }
    for (uint32_t cluster : directory.clusters_) {
      for (uint32_t i = 0; i < layout.clusterBytes() / kEntrySize; ++i) {
        directory.offsets_.push_back(layout.clusterOffset(cluster) + uint64_t(i) * kEntrySize);
      }
    }
  }
  directory.slots_.resize(directory.offsets_.size());
  // Slots are contiguous within the root region and within each cluster: read those runs whole.
  size_t perRun = firstCluster == 0 ? directory.offsets_.size() : layout.clusterBytes() / kEntrySize;
  for (size_t run = 0; run < directory.offsets_.size(); run += perRun) {
    size_t count = std::min(perRun, directory.offsets_.size() - run);
    std::vector<uint8_t> bytes(count * kEntrySize);
    if (EFI_STATUS status = io.read(directory.offsets_[run], bytes.data(), bytes.size()); EFI_ERROR(status)) {
      return status;
    }
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(directory.slots_[run + i].data(), bytes.data() + i * kEntrySize, kEntrySize);
    }
  }
  return EFI_SUCCESS;
}

// Long-name entries precede their short entry in descending order. For a two-part name, ordinal 2
// with the last flag sets expected to 2, its text is stored and expected drops to 1; ordinal 1
// brings it to 0. Only a short entry met at 0 with a matching checksum takes the long name;
// otherwise its own short name is used.
std::vector<DirEntry> FatDirectory::scan(bool withSpecial) const {
  std::vector<DirEntry> found;
  std::u16string longName;
  size_t longStart = 0;
  int expected = -1;  // the next long-entry ordinal, or -1 outside a run
  uint8_t checksum = 0;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    const RawEntry &entry = slots_[slot];
    // A zero first byte marks the end of the directory, so later slots are not examined.
    if (entry[0] == 0x00) {
      break;
    }
    if (entry[0] == kFreeEntry) {
      expected = -1;
      continue;
    }
    if (IsLongEntry(entry)) {
      int ordinal = entry[0] & 0x1F;
      if (entry[0] & kLastLongEntry) {
        expected = ordinal;
        longStart = slot;
        checksum = entry[13];
        longName.assign(size_t(ordinal) * kLongNameChars, u'\0');
      } else if (ordinal != expected || entry[13] != checksum) {
        expected = -1;  // an orphaned long-name entry: ignored
        continue;
      }
      // Ordinal 0 would make the index below wrap, and an entry outside a run has no name to join.
      if (expected < 1 || ordinal == 0) {
        expected = -1;
        continue;
      }
      for (size_t i = 0; i < kLongNameChars; ++i) {
        longName[size_t(ordinal - 1) * kLongNameChars + i] =
            char16_t(entry[kLongCharOffsets[i]] | (entry[kLongCharOffsets[i] + 1] << 8));
      }
      expected = ordinal - 1;
      continue;
    }
    ShortName shortName;
    std::memcpy(shortName.data(), entry.data(), shortName.size());
    bool haveLong = expected == 0 && ShortNameChecksum(shortName) == checksum;
    expected = -1;
    bool special = entry[0] == '.';
    if ((entry[11] & kAttrVolumeId) != 0 || (special && !withSpecial)) {
      continue;
    }
    std::u16string name = ShortEntryName(entry);
    if (haveLong) {
      // Cuts off the terminator and the padding behind it. A name filling its last entry has no
      // terminator, and find then returns npos, which keeps the whole string.
      name = longName.substr(0, longName.find(u'\0'));
    }
    found.push_back(DirEntry{name, entry, haveLong ? longStart : slot, slot});
  }
  return found;
}

std::vector<DirEntry> FatDirectory::entries() const {
  return scan(false);
}

std::optional<DirEntry> FatDirectory::find(std::u16string_view exactName) const {
  for (DirEntry &entry : scan(false)) {
    if (entry.name == exactName) {
      return entry;
    }
  }
  return std::nullopt;
}

std::optional<DirEntry> FatDirectory::labelEntry() const {
  for (size_t slot = 0; slot < slots_.size() && slots_[slot][0] != 0x00; ++slot) {
    const RawEntry &entry = slots_[slot];
    if (entry[0] != kFreeEntry && !IsLongEntry(entry) && (entry[11] & kAttrVolumeId) != 0) {
      // The name stays empty; the label text is in the first 11 bytes of the raw entry.
      return DirEntry{u"", entry, slot, slot};
    }
  }
  return std::nullopt;
}

bool FatDirectory::shortNameTaken(const ShortName &name) const {
  for (size_t slot = 0; slot < slots_.size() && slots_[slot][0] != 0x00; ++slot) {
    if (slots_[slot][0] != kFreeEntry && std::memcmp(slots_[slot].data(), name.data(), name.size()) == 0) {
      return true;
    }
  }
  return false;
}

// Finds count adjacent unused slots, extending the chain if there are none. The slots are not
// reserved: the caller has to fill them.
EFI_STATUS FatDirectory::freeSlots(size_t count, size_t &first) {
  size_t run = 0;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    bool end = slots_[slot][0] == 0x00;
    run = (end || slots_[slot][0] == kFreeEntry) ? run + 1 : 0;
    if (run == count) {
      first = slot + 1 - count;
      return EFI_SUCCESS;
    }
  }
  if (firstCluster_ == 0) {
    return EFI_VOLUME_FULL;  // the fixed root directory cannot grow
  }
  const uint32_t perCluster = layout_->clusterBytes() / kEntrySize;
  // Unused slots at the end count towards the need. With 16 slots per cluster, 32 slots, 2 of them
  // free at the end, and count 5, one cluster is added and first becomes 48 - 16 - 2 = 30.
  uint32_t needed = uint32_t((count - run + perCluster - 1) / perCluster);
  std::vector<uint32_t> added;
  if (EFI_STATUS status = table_->allocate(needed, clusters_.back(), added); EFI_ERROR(status)) {
    return status;
  }
  for (uint32_t cluster : added) {
    // Zeroed on disk so that old cluster contents are not read as entries; the empty slots added
    // below mirror that.
    if (EFI_STATUS status = io_->zero(layout_->clusterOffset(cluster), layout_->clusterBytes()); EFI_ERROR(status)) {
      return status;
    }
    clusters_.push_back(cluster);
    for (uint32_t i = 0; i < perCluster; ++i) {
      offsets_.push_back(layout_->clusterOffset(cluster) + uint64_t(i) * kEntrySize);
      slots_.push_back(RawEntry{});
    }
  }
  first = slots_.size() - added.size() * perCluster - run;
  return EFI_SUCCESS;
}

EFI_STATUS FatDirectory::writeSlot(size_t slot) {
  return io_->write(offsets_[slot], slots_[slot].data(), kEntrySize);
}

// Stores a new name in front of the caller's entry data. Only the short name and the kNtReserved
// byte of shortEntry are replaced; attributes, stamps and cluster are kept.
EFI_STATUS FatDirectory::add(std::u16string_view name, RawEntry shortEntry, DirEntry &added) {
  ShortName shortName;
  bool needsLong = !ExactShortName(name, shortName);
  if (needsLong) {
    unsigned tail = 1;
    // Each pass asks for an alias with the next tail number while the previous one is already in
    // use here.
    do {
      shortName = AliasShortName(name, tail++);
    } while (shortNameTaken(shortName) && tail < 1000000);
  } else if (shortNameTaken(shortName)) {
    return EFI_ACCESS_DENIED;
  }
  std::memcpy(shortEntry.data(), shortName.data(), shortName.size());
  shortEntry[kNtReserved] = 0;
  // A 13-character name takes one long entry and a 14-character name two; the short entry needs
  // one more slot.
  size_t longCount = needsLong ? (name.size() + kLongNameChars - 1) / kLongNameChars : 0;
  size_t first = 0;
  if (EFI_STATUS status = freeSlots(longCount + 1, first); EFI_ERROR(status)) {
    return status;
  }
  uint8_t checksum = ShortNameChecksum(shortName);
  for (size_t i = 0; i < longCount; ++i) {
    size_t ordinal = longCount - i;  // the last part of the name comes first
    RawEntry entry{};
    entry[0] = uint8_t(ordinal | (i == 0 ? kLastLongEntry : 0));
    entry[11] = kAttrLongName;
    entry[13] = checksum;
    for (size_t k = 0; k < kLongNameChars; ++k) {
      size_t at = (ordinal - 1) * kLongNameChars + k;
      // A 15-character name leaves its second part with 2 characters, one zero and ten 0xFFFF.
      char16_t c = at < name.size() ? name[at] : at == name.size() ? u'\0' : char16_t(0xFFFF);
      entry[kLongCharOffsets[k]] = uint8_t(c);
      entry[kLongCharOffsets[k] + 1] = uint8_t(c >> 8);
    }
    slots_[first + i] = entry;
  }
  slots_[first + longCount] = shortEntry;
  // Ascending order puts the short entry on disk last, and scan reports no node for long entries
  // alone.
  for (size_t slot = first; slot <= first + longCount; ++slot) {
    if (EFI_STATUS status = writeSlot(slot); EFI_ERROR(status)) {
      return status;
    }
  }
  added = DirEntry{std::u16string(name), shortEntry, first, first + longCount};
  return EFI_SUCCESS;
}

EFI_STATUS FatDirectory::addRaw(const RawEntry &entry) {
  size_t first = 0;
  if (EFI_STATUS status = freeSlots(1, first); EFI_ERROR(status)) {
    return status;
  }
  slots_[first] = entry;
  return writeSlot(first);
}

EFI_STATUS FatDirectory::remove(const DirEntry &entry) {
  for (size_t slot = entry.firstSlot; slot <= entry.shortSlot; ++slot) {
    // Marked free rather than zero, since a zero would end the directory here and hide the entries
    // behind it. Nothing moves, so other slot numbers stay valid.
    slots_[slot][0] = kFreeEntry;
    if (EFI_STATUS status = writeSlot(slot); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

// Rewrites the short entry alone, so it suits changes to size, stamps, attributes or cluster, but
// not to the name.
EFI_STATUS FatDirectory::update(const DirEntry &entry) {
  slots_[entry.shortSlot] = entry.raw;
  return writeSlot(entry.shortSlot);
}

// Points the ".." entry at a new parent, as a directory moved elsewhere needs. The name is
// compared as stored, two dots padded with spaces to 11 bytes. A directory without the entry, such
// as a root, gives EFI_VOLUME_CORRUPTED.
EFI_STATUS FatDirectory::setParent(uint32_t cluster) {
  for (size_t slot = 0; slot < slots_.size() && slots_[slot][0] != 0x00; ++slot) {
    if (std::memcmp(slots_[slot].data(), "..         ", 11) == 0) {
      SetFirstCluster(slots_[slot], cluster);
      return writeSlot(slot);
    }
  }
  return EFI_VOLUME_CORRUPTED;
}

}  // namespace hostfw::storage::fat
