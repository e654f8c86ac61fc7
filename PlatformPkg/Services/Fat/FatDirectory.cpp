/*
 * Keeps a whole directory in memory as an array of 32-byte slots, with a parallel array of each
 * slot's byte offset on the volume. load() fills both and has to succeed before anything else is
 * called. Lookups walk the slots in memory through next(), which joins long-name entries to their
 * short entry. Changes alter the slot in memory first and then write that one slot through
 * writeSlot(), and freeSlots() extends both arrays together when a cluster chain grows.
 */
#include "Fat/FatDirectory.h"

#include "Fat/FatShortName.h"

namespace FatCore {

namespace {

bool IsLongEntry(const RawEntry &entry) {
  // The mask drops the two upper bits. The rest must equal 0x0F exactly, so an entry that also has
  // the directory bit is not a long-name entry.
  return (entry[kAttributes] & 0x3F) == kAttrLongName;
}

bool SameBytes(const UINT8 *a, const UINT8 *b, UINTN size) {
  for (UINTN i = 0; i < size; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

// The 13 characters a long-name entry holds, at their byte offsets.
constexpr UINTN kLongCharOffsets[kLongNameChars] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The most slots one read of a directory takes (64 KiB).
constexpr UINTN kSlotsPerRead = 2048;

}  // namespace

EFI_STATUS FatDirectory::load(FatDisk &disk, const FatLayout &layout, FatTable &table, UINT32 firstCluster) {
  disk_ = &disk;
  layout_ = &layout;
  table_ = &table;
  clusters_.clear();
  offsets_.clear();
  slots_.clear();
  // After this, a zero firstCluster_ means the fixed FAT12/16 root, which freeSlots() relies on to
  // know that the directory cannot grow.
  if (firstCluster == 0 && layout.type == FatType::Fat32) {
    firstCluster = layout.rootCluster;
  }
  firstCluster_ = firstCluster;
  if (firstCluster == 0) {
    UINT64 base = UINT64(layout.firstRootSector) * layout.bytesPerSector;
    for (UINT32 i = 0; i < layout.rootEntries; ++i) {
      if (!offsets_.append(platform(), base + UINT64(i) * kEntrySize)) {
        return EFI_OUT_OF_RESOURCES;
      }
    }
  } else {
    if (EFI_STATUS status = table.chain(firstCluster, clusters_); EFI_ERROR(status)) {
      return status;
    }
    for (UINT32 cluster : clusters_) {
      for (UINT32 i = 0; i < layout.clusterBytes() / kEntrySize; ++i) {
        if (!offsets_.append(platform(), layout.clusterOffset(cluster) + UINT64(i) * kEntrySize)) {
          return EFI_OUT_OF_RESOURCES;
        }
      }
    }
  }
  // Slots that follow each other on the disk (the root region, clusters in a row) are read in one go.
  UINTN perRun = offsets_.count() < kSlotsPerRead ? offsets_.count() : kSlotsPerRead;
  FatBuffer bytes;
  if (!bytes.resize(platform(), perRun * kEntrySize)) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Each pass reads the longest stretch of adjacent slots, up to perRun. With 16 slots per
  // cluster, a chain of clusters 5, 6, 9 takes two reads: 32 slots, then 16.
  for (UINTN run = 0, count = 0; run < offsets_.count(); run += count) {
    count = 1;
    while (count < perRun && run + count < offsets_.count() &&
           offsets_[run + count] == offsets_[run] + count * kEntrySize) {
      ++count;
    }
    if (EFI_STATUS status = disk.read(offsets_[run], bytes.bytes(), count * kEntrySize); EFI_ERROR(status)) {
      return status;
    }
    for (UINTN i = 0; i < count; ++i) {
      RawEntry slot;
      for (UINTN k = 0; k < kEntrySize; ++k) {
        slot[k] = bytes.bytes()[i * kEntrySize + k];
      }
      if (!slots_.append(platform(), slot)) {
        return EFI_OUT_OF_RESOURCES;
      }
    }
  }
  return EFI_SUCCESS;
}

// Long entries stand before their short entry, last part first, so the ordinals count down to 1
// and `expected` reaches 0 just before the short entry. Any break in the run resets it to -1, and
// the file is then listed under its short name. On success `at` is moved past the short entry,
// ready for the next call.
bool FatDirectory::next(UINTN &at, DirEntry &found) const {
  UINTN longLength = 0;
  UINTN longStart = 0;
  int expected = -1;  // the next long-entry ordinal, or -1 outside a run
  UINT8 checksum = 0;
  for (UINTN slot = at; slot < slots_.count(); ++slot) {
    const RawEntry &entry = slots_[slot];
    // A first byte of zero marks the end of the directory; slots after it are not looked at.
    if (entry[0] == 0x00) {
      break;
    }
    if (entry[0] == kFreeEntry) {
      expected = -1;
      continue;
    }
    // This test has to come before the volume-label test below, because the long-name attribute
    // 0x0F contains the volume bit 0x08.
    if (IsLongEntry(entry)) {
      int ordinal = entry[0] & 0x1F;
      // The flagged entry opens a run, even in the middle of another. The ordinal has five bits,
      // so at most 31 * 13 = 403 characters are cleared, which is exactly kNameCapacity.
      if (entry[0] & kLastLongEntry) {
        expected = ordinal;
        longStart = slot;
        checksum = entry[13];
        longLength = UINTN(ordinal) * kLongNameChars;
        for (UINTN i = 0; i < longLength; ++i) {
          found.name[i] = 0;
        }
      } else if (ordinal != expected || entry[13] != checksum) {
        expected = -1;  // an orphaned long-name entry: ignored
        continue;
      }
      if (expected < 1 || ordinal == 0) {
        expected = -1;
        continue;
      }
      for (UINTN i = 0; i < kLongNameChars; ++i) {
        // Ordinal 2 fills characters 13 to 25.
        found.name[UINTN(ordinal - 1) * kLongNameChars + i] =
            CHAR16(entry[kLongCharOffsets[i]] | (entry[kLongCharOffsets[i] + 1] << 8));
      }
      expected = ordinal - 1;
      continue;
    }
    // The long name counts only if the run came down to ordinal 1 and its checksum matches this
    // short name. Otherwise the run belongs to some other entry.
    bool haveLong = expected == 0 && ShortNameChecksum(entry.bytes) == checksum;
    expected = -1;
    if ((entry[kAttributes] & kAttrVolumeId) != 0 || entry[0] == '.') {
      continue;
    }
    if (haveLong) {
      found.nameLength = 0;
      // A name that fills its last entry has no terminator, so longLength bounds the scan as well.
      while (found.nameLength < longLength && found.name[found.nameLength] != 0) {
        ++found.nameLength;
      }
    } else {
      CHAR16 shortName[kShortNameLongest];
      found.nameLength = ShortEntryName(entry, shortName);
      for (UINTN i = 0; i < found.nameLength; ++i) {
        found.name[i] = shortName[i];
      }
    }
    found.raw = entry;
    // The slots from firstSlot to shortSlot are what remove() frees, so a long name goes together
    // with its short entry.
    found.firstSlot = haveLong ? longStart : slot;
    found.shortSlot = slot;
    at = slot + 1;
    return true;
  }
  at = slots_.count();
  return false;
}

// Compares code units exactly, without folding case. A file with a valid long name is not found by
// its short alias. `entry` is used as the work area, so after false it may hold the last entry
// examined.
bool FatDirectory::find(FatName exactName, DirEntry &entry) const {
  for (UINTN at = 0; next(at, entry);) {
    if (entry.nameLength == exactName.length &&
        SameBytes(reinterpret_cast<const UINT8 *>(entry.name), reinterpret_cast<const UINT8 *>(exactName.chars),
                  exactName.length * sizeof(CHAR16))) {
      return true;
    }
  }
  return false;
}

// A subdirectory with just its "." and ".." entries counts as empty, since next() skips them.
bool FatDirectory::empty() const {
  UINTN at = 0;
  DirEntry entry;
  return !next(at, entry);
}

bool FatDirectory::labelEntry(DirEntry &found) const {
  for (UINTN slot = 0; slot < slots_.count() && slots_[slot][0] != 0x00; ++slot) {
    const RawEntry &entry = slots_[slot];
    // Long entries carry the volume bit too and have to be ruled out first.
    if (entry[0] != kFreeEntry && !IsLongEntry(entry) && (entry[kAttributes] & kAttrVolumeId) != 0) {
      // The label's text is not decoded: it stays in raw, and name is left as it was.
      found.nameLength = 0;
      found.raw = entry;
      found.firstSlot = found.shortSlot = slot;
      return true;
    }
  }
  return false;
}

// Compares the padded name bytes of every used slot whatever its attributes, so a volume label
// with the same bytes also makes a name taken.
bool FatDirectory::shortNameTaken(const UINT8 *shortName) const {
  for (UINTN slot = 0; slot < slots_.count() && slots_[slot][0] != 0x00; ++slot) {
    if (slots_[slot][0] != kFreeEntry && SameBytes(slots_[slot].bytes, shortName, kShortNameSize)) {
      return true;
    }
  }
  return false;
}

EFI_STATUS FatDirectory::freeSlots(UINTN count, UINTN &first) {
  UINTN run = 0;
  for (UINTN slot = 0; slot < slots_.count(); ++slot) {
    bool end = slots_[slot][0] == 0x00;
    // Free slots and slots with the end mark both extend the run. When the loop ends without a
    // fit, `run` is the number of free slots at the very end, which new clusters can continue.
    run = (end || slots_[slot][0] == kFreeEntry) ? run + 1 : 0;
    if (run == count) {
      first = slot + 1 - count;
      return EFI_SUCCESS;
    }
  }
  if (firstCluster_ == 0) {
    return EFI_VOLUME_FULL;  // the fixed root directory cannot grow
  }
  const UINT32 perCluster = layout_->clusterBytes() / kEntrySize;
  // Only the shortfall is allocated, rounded up to clusters. With 16 slots per cluster, a request
  // for 5 with 2 free at the end needs (5 - 2 + 15) / 16 = 1 cluster.
  UINT32 needed = UINT32((count - run + perCluster - 1) / perCluster);
  FatChain added;
  if (EFI_STATUS status = table_->allocateZeroed(needed, clusters_.back(), added); EFI_ERROR(status)) {
    return status;
  }
  for (UINT32 cluster : added) {
    if (!clusters_.append(platform(), cluster)) {
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINT32 i = 0; i < perCluster; ++i) {
      // The zero entries mirror the zeroed clusters on the disk, and they still read as the end of
      // the directory.
      if (!offsets_.append(platform(), layout_->clusterOffset(cluster) + UINT64(i) * kEntrySize) ||
          !slots_.append(platform(), RawEntry{})) {
        return EFI_OUT_OF_RESOURCES;
      }
    }
  }
  // The run starts before the new clusters: when 32 slots grow to 48 and 2 were free at the end,
  // it is 48 - 16 - 2 = 30.
  first = slots_.count() - added.count() * perCluster - run;
  return EFI_SUCCESS;
}

EFI_STATUS FatDirectory::writeSlot(UINTN slot) {
  return disk_->write(offsets_[slot], slots_[slot].bytes, kEntrySize);
}

// Only the short name is checked for a clash; the caller has to make sure that the long name is
// not already in the directory. An exact short name that is taken is refused, while a long name
// tries numbered aliases from 1 upwards.
EFI_STATUS FatDirectory::add(FatName name, RawEntry shortEntry, DirEntry &added) {
  if (name.length == 0 || name.length > kLongestName) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 shortName[kShortNameSize];
  bool needsLong = !ExactShortName(name.chars, name.length, shortName);
  if (needsLong) {
    UINT32 tail = 1;
    do {
      AliasShortName(name.chars, name.length, tail++, shortName);
    } while (shortNameTaken(shortName) && tail < 1000000);
  } else if (shortNameTaken(shortName)) {
    return EFI_ACCESS_DENIED;
  }
  for (UINTN i = 0; i < kShortNameSize; ++i) {
    shortEntry[i] = shortName[i];
  }
  // The caller's entry may carry lower-case flags that belong to another name.
  shortEntry[kNtReserved] = 0;
  UINTN longCount = needsLong ? (name.length + kLongNameChars - 1) / kLongNameChars : 0;
  UINTN first = 0;
  // One slot more than the long entries, for the short entry that must follow them directly.
  if (EFI_STATUS status = freeSlots(longCount + 1, first); EFI_ERROR(status)) {
    return status;
  }
  UINT8 checksum = ShortNameChecksum(shortName);
  for (UINTN i = 0; i < longCount; ++i) {
    UINTN ordinal = longCount - i;  // the last part of the name comes first
    RawEntry entry{};
    entry[0] = UINT8(ordinal | (i == 0 ? kLastLongEntry : 0));
    entry[kAttributes] = kAttrLongName;
    entry[13] = checksum;
    for (UINTN k = 0; k < kLongNameChars; ++k) {
      UINTN at = (ordinal - 1) * kLongNameChars + k;
      // The name is followed by one zero and then 0xFFFF. A 15-character name takes two entries:
      // the first has ordinal byte 0x42 and holds characters 13 and 14, the zero and ten fillers.
      // A 13-character name fills its entry and gets no zero.
      CHAR16 c = at < name.length ? name.chars[at] : at == name.length ? u'\0' : CHAR16(0xFFFF);
      entry[kLongCharOffsets[k]] = UINT8(c);
      entry[kLongCharOffsets[k] + 1] = UINT8(c >> 8);
    }
    slots_[first + i] = entry;
  }
  slots_[first + longCount] = shortEntry;
  // The short entry is written last. If a write fails before it, the disk has only long entries
  // without an owner, which next() ignores.
  for (UINTN slot = first; slot <= first + longCount; ++slot) {
    if (EFI_STATUS status = writeSlot(slot); EFI_ERROR(status)) {
      return status;
    }
  }
  for (UINTN i = 0; i < name.length; ++i) {
    added.name[i] = name.chars[i];
  }
  added.nameLength = name.length;
  added.raw = shortEntry;
  added.firstSlot = first;
  added.shortSlot = first + longCount;
  return EFI_SUCCESS;
}

// Stores the entry as given, with no check of its name or for duplicates.
EFI_STATUS FatDirectory::addRaw(const RawEntry &entry) {
  UINTN first = 0;
  if (EFI_STATUS status = freeSlots(1, first); EFI_ERROR(status)) {
    return status;
  }
  slots_[first] = entry;
  return writeSlot(first);
}

// The slot numbers must come from this loaded directory. Only the entries are freed; the file's
// clusters are left to the caller.
EFI_STATUS FatDirectory::remove(const DirEntry &entry) {
  for (UINTN slot = entry.firstSlot; slot <= entry.shortSlot; ++slot) {
    slots_[slot][0] = kFreeEntry;
    if (EFI_STATUS status = writeSlot(slot); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

// Rewrites the short entry alone. Its name bytes must stay the same when it has a long name, or
// the checksum in the long entries no longer matches.
EFI_STATUS FatDirectory::update(const DirEntry &entry) {
  slots_[entry.shortSlot] = entry.raw;
  return writeSlot(entry.shortSlot);
}

EFI_STATUS FatDirectory::setParent(UINT32 cluster) {
  for (UINTN slot = 0; slot < slots_.count() && slots_[slot][0] != 0x00; ++slot) {
    // The ".." name is compared in its stored form, padded with spaces to the full name field.
    if (SameBytes(slots_[slot].bytes, reinterpret_cast<const UINT8 *>("..         "), kShortNameSize)) {
      SetFirstCluster(slots_[slot], cluster);
      return writeSlot(slot);
    }
  }
  return EFI_VOLUME_CORRUPTED;
}

}  // namespace FatCore
