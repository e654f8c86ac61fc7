// A FAT12, FAT16 or FAT32 file system on block I/O, read and written by us: nodes addressed by their
// exact names from the root, with FAT attributes and times. Name matching, open modes and the refusals
// of the file protocol live above it.
#pragma once

#include "Fat/FatDirectory.h"

namespace FatCore {

struct FatPath {
  const FatName *names;
  UINTN count;

  FatPath parent() const { return {names, count - 1}; }
};

struct FatInfo {
  bool directory;
  UINT64 size;
  UINT64 attributes;  // read-only, hidden, system and archive; the directory bit follows `directory`
  EFI_TIME create;
  EFI_TIME access;
  EFI_TIME modify;
};

inline constexpr UINTN kLabelLength = 11;

class FatVolume {
 public:
  FatVolume(const FatPlatform &platform, EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock)
      : disk_(platform, device, firstBlock) {}
  FatVolume(const FatVolume &) = delete;
  FatVolume &operator=(const FatVolume &) = delete;

  // Reads the geometry and the table of `blocks` blocks; the reason it cannot serve them, or nullptr.
  const char *open(UINT64 blocks);

  static FatInfo InfoOf(const RawEntry &entry);
  bool readOnly() const { return disk_.readOnly(); }
  UINT32 allocationUnit() const { return layout_.clusterBytes(); }
  // The root has no entry: it comes back with an empty name.
  EFI_STATUS stat(FatPath path, DirEntry &entry, FatInfo &info);
  // The entries of a directory, without "." and "..".
  EFI_STATUS list(FatPath directory, FatArray<DirEntry> &entries);
  EFI_STATUS read(FatPath path, UINT64 offset, VOID *buffer, UINTN &size);
  EFI_STATUS write(FatPath path, UINT64 offset, const VOID *buffer, UINTN size);
  EFI_STATUS resize(FatPath path, UINT64 size);
  EFI_STATUS create(FatPath directory, FatName name, bool isDirectory, UINT64 attributes);
  // Removes a file or an empty directory.
  EFI_STATUS remove(FatPath path);
  EFI_STATUS rename(FatPath from, FatPath toDirectory, FatName name);
  EFI_STATUS setAttributes(FatPath path, UINT64 attributes);
  // A null time is left as it is.
  EFI_STATUS setTimes(FatPath path, const EFI_TIME *create, const EFI_TIME *access, const EFI_TIME *modify);
  EFI_STATUS label(CHAR16 (&label)[kLabelLength], UINTN &length);
  EFI_STATUS setLabel(FatName label);
  UINT64 volumeSize() const { return UINT64(layout_.clusterCount) * layout_.clusterBytes(); }
  // As the table was at the last operation.
  UINT64 freeSpace() const { return UINT64(table_.freeCount()) * layout_.clusterBytes(); }
  EFI_STATUS flush() { return readOnly() ? EFI_SUCCESS : disk_.flush(); }

 private:
  const FatPlatform &platform() const { return disk_.platform(); }
  // current(), then the root directory: where every walk of the tree starts.
  EFI_STATUS loadRoot(FatDirectory &root);
  // The directory a path names, and its first cluster (0 for the root).
  EFI_STATUS openDirectory(FatPath path, FatDirectory &directory, UINT32 &cluster);
  // A node below the root: the directory that holds it, and its entry there.
  EFI_STATUS locate(FatPath path, FatDirectory &parent, UINT32 &parentCluster, DirEntry &entry);
  EFI_STATUS transfer(const DirEntry &entry, UINT64 offset, UINT8 *read, const UINT8 *write, UINTN size);
  // Gives the file room for `size` bytes (the entry's first cluster and size are updated), zeroing what it
  // gains below `dataFrom`; from there on the caller writes its data before the entry is stored.
  EFI_STATUS grow(DirEntry &entry, UINT64 size, UINT64 dataFrom);
  // Frees what grow() added to a file whose entry then failed to change.
  void undoGrowth(const DirEntry &grown, const DirEntry &original);
  // current(), then marks FAT32's free-cluster hint unknown before the first change, so that it never
  // misleads.
  EFI_STATUS changing();
  // changing(), then locate(): the start of every operation that alters an existing node.
  EFI_STATUS locateForChange(FatPath path, FatDirectory &parent, UINT32 &parentCluster, DirEntry &entry);
  void stamp(RawEntry &entry, UINTN dateField, UINTN timeField) const;
  // Reads the table again when the platform's count of outside writes moved since the last operation, and
  // forgets that FAT32's hint was cleared: the start of every operation.
  EFI_STATUS current();

  FatDisk disk_;
  FatLayout layout_{};
  FatTable table_;
  bool hintCleared_ = false;
  UINT64 hintOffset_ = 0;         // of FAT32's free-cluster hint in its FSInfo sector; 0 without one
  UINT64 outsideWritesSeen_ = 0;  // the count the table in memory was read at
};

}  // namespace FatCore
