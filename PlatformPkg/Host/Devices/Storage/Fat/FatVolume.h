// A FAT12, FAT16 or FAT32 file system on block I/O, read and written by us, as a volume.
#pragma once

#include <memory>
#include <string>

#include "Devices/Storage/Fat/FatDirectory.h"
#include "Devices/Storage/Fat/FatLayout.h"
#include "Devices/Storage/Fat/FatTable.h"
#include "Devices/Storage/Volume.h"

namespace hostfw::storage::fat {

class FatVolume : public Volume {
 public:
  // Empty, with the reason in error, when the blocks hold no FAT file system we can serve.
  static std::unique_ptr<FatVolume> Open(EFI_BLOCK_IO_PROTOCOL &device, EFI_LBA firstBlock, uint64_t blocks,
                                         std::string &error);

  bool readOnly() const override { return io_.readOnly(); }
  uint32_t allocationUnit() const override { return layout_.clusterBytes(); }
  EFI_STATUS stat(const NodePath &path, NodeInfo &info) override;
  EFI_STATUS list(const NodePath &directory, std::vector<NodeInfo> &entries) override;
  EFI_STATUS read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) override;
  EFI_STATUS write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) override;
  EFI_STATUS resize(const NodePath &path, uint64_t size) override;
  EFI_STATUS create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                    uint64_t attributes) override;
  EFI_STATUS remove(const NodePath &path) override;
  EFI_STATUS rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) override;
  EFI_STATUS setAttributes(const NodePath &path, uint64_t attributes) override;
  EFI_STATUS setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                      const EFI_TIME *modify) override;
  EFI_STATUS label(std::u16string &label) override;
  EFI_STATUS setLabel(const std::u16string &label) override;
  EFI_STATUS space(SpaceInfo &space) override;
  EFI_STATUS flush(const NodePath &path) override;

 private:
  FatVolume(SectorIo io, const FatLayout &layout) : io_(io), layout_(layout), table_(io_, layout_) {}

  // The directory a path names, and its first cluster (0 for the root).
  EFI_STATUS openDirectory(const NodePath &path, FatDirectory &directory, uint32_t &cluster);
  // A node below the root: the directory that holds it, and its entry there.
  EFI_STATUS locate(const NodePath &path, FatDirectory &parent, uint32_t &parentCluster, DirEntry &entry);
  NodeInfo infoOf(const DirEntry &entry) const;
  EFI_STATUS transfer(const DirEntry &entry, uint64_t offset, uint8_t *read, const uint8_t *write, size_t size);
  // Gives the file room for `size` bytes, zeroing what it gains; the entry's cluster is updated.
  EFI_STATUS grow(DirEntry &entry, uint64_t size);
  // Marks FAT32's free-cluster hint unknown before the first change, so that it never misleads.
  EFI_STATUS changing();
  // changing(), then locate(): the start of every operation that alters an existing node.
  EFI_STATUS locateForChange(const NodePath &path, FatDirectory &parent, uint32_t &parentCluster, DirEntry &entry);

  SectorIo io_;
  FatLayout layout_;
  FatTable table_;
  bool hintCleared_ = false;
};

}  // namespace hostfw::storage::fat
