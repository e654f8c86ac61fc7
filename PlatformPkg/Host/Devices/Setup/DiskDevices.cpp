#include "Devices/Setup/DiskDevices.h"

#include <sys/stat.h>

#include "Devices/DevicePaths/MachinePaths.h"
#include "Devices/Storage/DirectoryVolume.h"
#include "Devices/Storage/Fat/FatVolume.h"
#include "Protocol/DevicePath.h"

namespace hostfw::devices {

namespace {

// Where a directory volume's partition would start, as partitioning tools place the first one.
constexpr uint64_t kFirstPartitionBlock = 2048;

}  // namespace

DiskDevices::~DiskDevices() = default;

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
  node.devicePath = devicepaths::PartitionPath(index, 1, kFirstPartitionBlock, space.volumeSize / 512);
  node.volume = std::move(volume);
  nodes_.push_back(std::move(node));
  return true;
}

bool DiskDevices::addImage(uint32_t index, const DiskOption &disk, std::string &error) {
  if (disk.capacity) {
    error = disk.path + ": size= applies to directories; an image has its own size";
    return false;
  }
  auto image = storage::BlockImage::Open(disk.path, disk.readOnly, error);
  if (!image) {
    return false;
  }
  EFI_BLOCK_IO_PROTOCOL &blockIo = *image->protocol();
  Node whole;
  whole.devicePath = devicepaths::DiskPath(index);
  whole.blockIo = &blockIo;
  std::vector<storage::Partition> partitions = storage::ReadMbrPartitions(blockIo);
  if (partitions.empty()) {
    findFileSystem(whole);  // a file system on the whole disk, as on a floppy or a stick
  }
  nodes_.push_back(std::move(whole));
  for (const storage::Partition &partition : partitions) {
    auto child = std::make_unique<storage::PartitionBlockIo>(blockIo, partition);
    Node node;
    node.devicePath = devicepaths::PartitionPath(index, partition.number, partition.start, partition.size);
    node.blockIo = child->protocol();
    findFileSystem(node);
    partitions_.push_back(std::move(child));
    nodes_.push_back(std::move(node));
  }
  images_.push_back(std::move(image));
  return true;
}

void DiskDevices::findFileSystem(Node &node) {
  std::string notFat;
  auto volume = storage::fat::FatVolume::Open(*node.blockIo, 0, node.blockIo->Media->LastBlock + 1, notFat);
  if (volume) {
    node.volume = std::move(volume);
  }
}

EFI_STATUS DiskDevices::install(Machine &machine) {
  EFI_BOOT_SERVICES &bs = *machine.BootServices();
  for (Node &node : nodes_) {
    if (node.volume) {
      node.fileSystem = std::make_unique<storage::FileSystem>(*node.volume, &bs);  // of the machine's events
    }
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
      status = add(gEfiSimpleFileSystemProtocolGuid, node.fileSystem ? node.fileSystem->protocol() : nullptr);
    }
    if (EFI_ERROR(status)) {
      return status;
    }
    handles_.insert(handle);
  }
  return EFI_SUCCESS;
}

}  // namespace hostfw::devices
