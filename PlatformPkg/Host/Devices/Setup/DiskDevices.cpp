/*
 * Turns the --disk options into handles with device paths, block I/O and file systems. Create
 * opens each path and collects nodes, one for a directory and one or more for an image. Then
 * install builds each node's file system and publishes it with the node's other protocols. It is
 * meant to run once, since it changes the nodes, and they must outlive the handles because the
 * installed interfaces point into them. After the run, finish reports the directory listings that
 * were counted.
 */
#include "Devices/Setup/DiskDevices.h"

#include <fstream>

#include <sys/stat.h>

#include "Devices/DevicePaths/MachinePaths.h"
#include "Devices/Storage/DirectoryVolume.h"
#include "Protocol/DevicePath.h"

namespace hostfw::devices {

namespace {

// Where a directory volume's partition would start, as partitioning tools place the first one.
constexpr uint64_t kFirstPartitionBlock = 2048;

}  // namespace

DiskDevices::~DiskDevices() = default;

// The option's position becomes the disk's index in its device path, so reordering the options
// changes the paths. The first disk that fails ends the work, and those opened before it are
// released with devices.
std::unique_ptr<DiskDevices> DiskDevices::Create(const std::vector<DiskOption> &disks, std::string &error) {
  std::unique_ptr<DiskDevices> devices(new DiskDevices());
  for (uint32_t index = 0; index < disks.size(); ++index) {
    struct stat host {};
    if (::stat(disks[index].path.c_str(), &host) != 0) {
      error = disks[index].path + ": no such directory or image";
      return nullptr;
    }
    bool added = S_ISDIR(host.st_mode) ? devices->addDirectory(index, disks[index], error)
                                       : devices->addImage(index, disks[index], error);
    if (!added) {
      return nullptr;
    }
  }
  return devices;
}

// The capacity is set before the space is asked for, because the volume's size goes into its
// device path.
bool DiskDevices::addDirectory(uint32_t index, const DiskOption &disk, std::string &error) {
  auto volume = storage::DirectoryVolume::Open(disk.path, error);
  if (!volume) {
    return false;
  }
  volume->setReadOnly(disk.readOnly);
  volume->setCapacity(disk.capacity);
  storage::SpaceInfo space;
  if (EFI_ERROR(volume->space(space))) {
    error = disk.path + ": the size of the volume cannot be found";
    return false;
  }
  Node node;
  // The path counts in 512-byte blocks: a volume of 1048576 bytes becomes partition 1 with 2048
  // blocks.
  node.devicePath = devicepaths::PartitionPath(index, 1, kFirstPartitionBlock, space.volumeSize / 512);
  node.volume = std::move(volume);
  nodes_.push_back(std::move(node));
  return true;
}

// An image gives a node for the whole disk and one more for each MBR partition, so two partitions
// make three nodes.
bool DiskDevices::addImage(uint32_t index, const DiskOption &disk, std::string &error) {
  if (disk.capacity) {
    error = disk.path + ": size= applies to directories; an image has its own size";
    return false;
  }
  auto image = storage::BlockImage::Open(disk.path, disk.readOnly, error);
  if (!image) {
    return false;
  }
  // This reference stays good when image moves into images_ below, since only the owning pointer
  // moves. The partitions and nodes keep using it, and images_ is declared before them so that it
  // is destroyed after them.
  EFI_BLOCK_IO_PROTOCOL &blockIo = *image->protocol();
  Node whole;
  whole.devicePath = devicepaths::DiskPath(index);
  whole.blockIo = &blockIo;
  std::vector<storage::Partition> partitions = storage::ReadMbrPartitions(blockIo);
  // A disk without partitions may hold a file system on the whole of it, as a floppy or a stick does.
  whole.mayHoldFat = partitions.empty();
  nodes_.push_back(std::move(whole));
  for (const storage::Partition &partition : partitions) {
    auto child = std::make_unique<storage::PartitionBlockIo>(blockIo, partition);
    Node node;
    node.devicePath = devicepaths::PartitionPath(index, partition.number, partition.start, partition.size);
    node.blockIo = child->protocol();
    node.mayHoldFat = true;
    partitions_.push_back(std::move(child));
    nodes_.push_back(std::move(node));
  }
  images_.push_back(std::move(image));
  return true;
}

// Call it once per node: it replaces node.volume with a counting layer around it, and a second
// call would wrap that layer again.
EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *DiskDevices::fileSystemOf(Node &node, EFI_BOOT_SERVICES &bootServices) {
  if (node.volume) {
    auto listings = std::make_unique<storage::ListingCache>(std::move(node.volume));
    // A plain pointer is kept because node.volume only knows the layer as a Volume, while finish
    // needs its count.
    node.listings = listings.get();
    node.volume = std::move(listings);
    node.fileSystem = std::make_unique<storage::FileSystem>(*node.volume, &bootServices);  // of the machine's events
    return node.fileSystem->protocol();
  }
  if (!node.mayHoldFat) {
    return nullptr;
  }
  std::string notFat;
  // Finding no FAT is not an error: the reason is dropped and the handle goes without a file
  // system.
  node.fat = storage::fat::FatImageFileSystem::Open(*node.blockIo, &bootServices, notFat);
  return node.fat ? node.fat->protocol() : nullptr;
}

EFI_STATUS DiskDevices::install(Machine &machine) {
  EFI_BOOT_SERVICES &bs = *machine.BootServices();
  for (Node &node : nodes_) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fileSystem = fileSystemOf(node, bs);
    // The null handle makes the first installation create a new one, and the later calls add to
    // it. An interface the node lacks is skipped as a success, so a directory's handle carries no
    // block I/O.
    EFI_HANDLE handle = nullptr;
    auto add = [&](EFI_GUID &protocol, void *interface) {
      return interface == nullptr ? EFI_SUCCESS
                                  : bs.InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface);
    };
    EFI_STATUS status = add(gEfiDevicePathProtocolGuid, node.devicePath.data());
    if (!EFI_ERROR(status)) {
      status = add(gEfiBlockIoProtocolGuid, node.blockIo);
    }
    if (!EFI_ERROR(status)) {
      status = add(gEfiSimpleFileSystemProtocolGuid, fileSystem);
    }
    if (EFI_ERROR(status)) {
      return status;
    }
    handles_.insert(handle);
  }
  return EFI_SUCCESS;
}

// Volumes are numbered among the directories alone: with a one-partition image before a directory,
// the directory is node 2 but "volume 0".
bool DiskDevices::finish(const std::optional<std::string> &listingsFile, std::string &error) const {
  if (!listingsFile) {
    return true;
  }
  std::ofstream counts(*listingsFile, std::ios::trunc);
  for (size_t index = 0, volume = 0; index < nodes_.size(); ++index) {
    if (nodes_[index].listings != nullptr) {
      counts << "volume " << volume++ << " listings " << nodes_[index].listings->listings() << "\n";
    }
  }
  // A stream that failed to open stays failed, so this one test covers opening as well as writing.
  if (!counts.flush()) {
    error = *listingsFile + ": the volume listings cannot be written";
    return false;
  }
  return true;
}

}  // namespace hostfw::devices
