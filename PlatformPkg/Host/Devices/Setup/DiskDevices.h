// The disks of a run, in option order: a directory becomes a volume on a partition-like handle; an
// image becomes block I/O, with a child handle per MBR partition, and a volume wherever FAT is found.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Setup/DeviceOptions.h"
#include "Devices/Storage/BlockImage.h"
#include "Devices/Storage/Fat/FatImageFileSystem.h"
#include "Devices/Storage/FileSystem.h"
#include "Devices/Storage/ListingCache.h"
#include "Devices/Storage/Partitions.h"
#include "Devices/Storage/Volume.h"

namespace hostfw::devices {

class DiskDevices {
 public:
  // Empty, with the reason in error, when a disk cannot be opened.
  static std::unique_ptr<DiskDevices> Create(const std::vector<DiskOption> &disks, std::string &error);
  ~DiskDevices();

  EFI_STATUS install(Machine &machine);
  // Writes each volume's count of directory listings to the file, when one is named.
  bool finish(const std::optional<std::string> &listingsFile, std::string &error) const;
  // The handles install made.
  const std::set<EFI_HANDLE> &handles() const { return handles_; }

 private:
  // One handle's worth: its device path and the protocols on it.
  struct Node {
    std::vector<uint8_t> devicePath;
    EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
    bool mayHoldFat = false;                                // a partition, or a disk without any
    std::unique_ptr<storage::Volume> volume;                // a host folder's
    storage::ListingCache *listings = nullptr;              // the folder volume's outer layer, once installed
    std::unique_ptr<storage::FileSystem> fileSystem;        // over the folder, made when installed
    std::unique_ptr<storage::fat::FatImageFileSystem> fat;  // over the block I/O, when it holds FAT
  };

  DiskDevices() = default;
  bool addDirectory(uint32_t index, const DiskOption &disk, std::string &error);
  bool addImage(uint32_t index, const DiskOption &disk, std::string &error);
  // The file system a node offers: its folder's, or FAT's on its block I/O when there is one.
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fileSystemOf(Node &node, EFI_BOOT_SERVICES &bootServices);

  std::vector<std::unique_ptr<storage::BlockImage>> images_;
  std::vector<std::unique_ptr<storage::PartitionBlockIo>> partitions_;
  std::vector<Node> nodes_;
  std::set<EFI_HANDLE> handles_;
};

}  // namespace hostfw::devices
