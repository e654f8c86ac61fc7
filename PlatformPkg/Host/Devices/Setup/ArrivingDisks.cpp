/*
 * Serves disks whose block I/O turns up during the run, as a UEFI driver binding. Supported picks
 * the disks, and start opens the block I/O, has serve look for partitions and FAT, and records the
 * result in disks_. Each entry there owns the objects behind the installed protocols, so stop
 * withdraws those protocols before it erases the entry. Stop can also take away single partitions
 * while the disk itself stays served.
 */
#include "Devices/Setup/ArrivingDisks.h"

#include "Core/DevicePath.h"
#include "Devices/DevicePaths/DevicePathBuilder.h"
#include "Devices/Storage/Fat/FatImageFileSystem.h"
#include "Protocol/DevicePath.h"
#include "Protocol/SimpleFileSystem.h"

namespace hostfw::devices {

static_assert(kBoundProtocolLayout<EFI_DRIVER_BINDING_PROTOCOL, ArrivingDisks>);

namespace {

constexpr UINT32 kBindingVersion = 0x10;

// Gives null for a disk or partition without FAT. The reason is dropped, because the callers treat
// that as an ordinary case and not as an error.
std::unique_ptr<storage::fat::FatImageFileSystem> FindFat(EFI_BLOCK_IO_PROTOCOL &blockIo, EFI_BOOT_SERVICES &bs) {
  std::string notFat;
  return storage::fat::FatImageFileSystem::Open(blockIo, &bs, notFat);
}

}  // namespace

ArrivingDisks::ArrivingDisks(EFI_BOOT_SERVICES &bootServices, EFI_HANDLE firmwareImage, std::set<EFI_HANDLE> own)
    : bound_{{Supported, Start, Stop, kBindingVersion, firmwareImage, nullptr}, this},
      bs_(bootServices),
      own_(std::move(own)) {}

ArrivingDisks::~ArrivingDisks() = default;

// The binding handle is null at this point, so the boot services create one and write it into the
// table, where the later OpenProtocol calls read it as their agent.
EFI_STATUS ArrivingDisks::install() {
  return bs_.InstallProtocolInterface(&bound_.protocol.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                      EFI_NATIVE_INTERFACE, &bound_.protocol);
}

EFI_STATUS EFIAPI ArrivingDisks::Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                           EFI_DEVICE_PATH_PROTOCOL *) {
  ArrivingDisks &self = Bound::From(This);
  // A file system already on the handle means that someone serves it, so a second one is not put
  // there.
  if (self.own_.count(Controller) != 0 ||
      !EFI_ERROR(self.bs_.OpenProtocol(Controller, &gEfiSimpleFileSystemProtocolGuid, nullptr,
                                       This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_TEST_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  // Opening by driver is a trial: it fails if another driver, or this one, already holds the disk.
  // It is closed again below because Supported must leave the handle as it found it; start opens
  // it for good.
  EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
  EFI_STATUS status = self.bs_.OpenProtocol(Controller, &gEfiBlockIoProtocolGuid, reinterpret_cast<void **>(&blockIo),
                                            This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    return status;
  }
  // A logical partition is refused, since partitions are served from the disk they lie on.
  const bool partition = blockIo->Media->LogicalPartition;
  self.bs_.CloseProtocol(Controller, &gEfiBlockIoProtocolGuid, This->DriverBindingHandle, Controller);
  return partition ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ArrivingDisks::Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                       EFI_DEVICE_PATH_PROTOCOL *) {
  return Bound::From(This).start(Controller);
}

// UEFI first calls this with the child handles and then with a count of 0 for the disk itself. The
// first kind withdraws just the partitions listed and keeps the disk's entry; the second ends
// service of the whole disk.
EFI_STATUS EFIAPI ArrivingDisks::Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                                      EFI_HANDLE *ChildHandleBuffer) {
  ArrivingDisks &self = Bound::From(This);
  auto found = self.disks_.find(Controller);
  if (found == self.disks_.end()) {
    return EFI_UNSUPPORTED;
  }
  std::vector<Served> &served = found->second->served;
  for (UINTN index = 0; index < NumberOfChildren; ++index) {
    for (Served &child : served) {
      // A volume on the whole disk shares the controller's handle and is no child, so only entries
      // with a partition count here.
      if (child.handle == ChildHandleBuffer[index] && child.partition) {
        EFI_STATUS status = self.withdraw(Controller, child);
        if (EFI_ERROR(status)) {
          return status;
        }
      }
    }
  }
  return NumberOfChildren != 0 ? EFI_SUCCESS : self.stop(Controller);
}

EFI_STATUS ArrivingDisks::start(EFI_HANDLE controller) {
  auto disk = std::make_unique<Disk>();
  EFI_STATUS status = bs_.OpenProtocol(controller, &gEfiBlockIoProtocolGuid, reinterpret_cast<void **>(&disk->blockIo),
                                       bound_.protocol.DriverBindingHandle, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = serve(controller, *disk);
  // The entry is stored even when serve failed, since stop finds through it whatever was installed
  // before the failure and takes it back.
  disks_[controller] = std::move(disk);
  if (EFI_ERROR(status)) {
    stop(controller);
  }
  return status;
}

// Success does not mean that a volume was found: an empty drive or a disk without FAT stays open
// by this driver with nothing served. With two partitions of which only the first holds FAT, both
// get a handle with block I/O, but only the first gets a file system.
EFI_STATUS ArrivingDisks::serve(EFI_HANDLE controller, Disk &disk) {
  EFI_BLOCK_IO_PROTOCOL &blockIo = *disk.blockIo;
  if (!blockIo.Media->MediaPresent) {
    return EFI_SUCCESS;  // served again when the medium arrives and the block I/O is reinstalled
  }
  std::vector<storage::Partition> partitions = storage::ReadMbrPartitions(blockIo);
  if (partitions.empty()) {
    Served whole;
    whole.handle = controller;
    whole.fat = FindFat(blockIo, bs_);
    if (!whole.fat) {
      return EFI_SUCCESS;
    }
    disk.served.push_back(std::move(whole));
    return serveOne(controller, disk.served.back());
  }
  EFI_DEVICE_PATH_PROTOCOL *parent = nullptr;
  // The children's paths are built on the disk's own, so a partitioned disk without a device path
  // cannot be served.
  EFI_STATUS status = bs_.OpenProtocol(controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<void **>(&parent),
                                       bound_.protocol.DriverBindingHandle, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) {
    return status;
  }
  for (const storage::Partition &partition : partitions) {
    Served child;
    child.partition = std::make_unique<storage::PartitionBlockIo>(blockIo, partition);
    const std::vector<uint8_t> node =
        devicepaths::DevicePathBuilder().hardDrive(partition.number, partition.start, partition.size, 0).end();
    child.devicePath = AppendDevicePath(parent, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(node.data()));
    child.fat = FindFat(*child.partition->protocol(), bs_);
    // The entry goes into the list before anything is installed, so a failure halfway can still be
    // undone. Later growth of the list moves entries, but the path's buffer and the objects behind
    // the unique pointers keep their addresses, so the installed pointers stay valid.
    disk.served.push_back(std::move(child));
    status = serveOne(controller, disk.served.back());
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

// A partition gets a handle of its own, a child of the disk; a volume on the whole disk sits on the disk's.
EFI_STATUS ArrivingDisks::serveOne(EFI_HANDLE controller, Served &served) {
  EFI_STATUS status = EFI_SUCCESS;
  if (served.partition) {
    // The null handle asks for a new one, which is stored in the entry for the steps below and for
    // withdraw.
    status =
        bs_.InstallMultipleProtocolInterfaces(&served.handle, &gEfiDevicePathProtocolGuid, served.devicePath.data(),
                                              &gEfiBlockIoProtocolGuid, served.partition->protocol(), nullptr);
    if (EFI_ERROR(status)) {
      return status;
    }
    void *parent = nullptr;
    // Records the partition as a child of the disk, so that disconnecting the disk names it to
    // Stop. The pointer returned is not needed.
    status = bs_.OpenProtocol(controller, &gEfiBlockIoProtocolGuid, &parent, bound_.protocol.DriverBindingHandle,
                              served.handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  if (!EFI_ERROR(status) && served.fat) {
    status = bs_.InstallProtocolInterface(&served.handle, &gEfiSimpleFileSystemProtocolGuid, EFI_NATIVE_INTERFACE,
                                          served.fat->protocol());
  }
  return status;
}

// A volume with files still open stays: its handles would point at freed memory.
EFI_STATUS ArrivingDisks::withdraw(EFI_HANDLE controller, Served &served) {
  // A null handle marks an entry never installed or already withdrawn, which makes it harmless to
  // meet a partition again when the whole disk is stopped after its children.
  if (served.handle == nullptr) {
    return EFI_SUCCESS;
  }
  if (served.fat && served.fat->openFiles() != 0) {
    return EFI_ACCESS_DENIED;
  }
  if (served.fat) {
    void *interface = nullptr;
    // The file system may be absent although the entry has a handle, if its installation failed or
    // an earlier withdrawal got only this far. Asking first lets the rest of the withdrawal go on.
    if (!EFI_ERROR(bs_.HandleProtocol(served.handle, &gEfiSimpleFileSystemProtocolGuid, &interface))) {
      EFI_STATUS status =
          bs_.UninstallProtocolInterface(served.handle, &gEfiSimpleFileSystemProtocolGuid, served.fat->protocol());
      if (EFI_ERROR(status)) {
        return status;
      }
    }
  }
  if (served.partition) {
    // The child's open on the disk is given up before its protocols go. If they cannot be removed,
    // the open is made again below, so the partition remains a child and a later Stop can retry.
    bs_.CloseProtocol(controller, &gEfiBlockIoProtocolGuid, bound_.protocol.DriverBindingHandle, served.handle);
    EFI_STATUS status =
        bs_.UninstallMultipleProtocolInterfaces(served.handle, &gEfiDevicePathProtocolGuid, served.devicePath.data(),
                                                &gEfiBlockIoProtocolGuid, served.partition->protocol(), nullptr);
    if (EFI_ERROR(status)) {
      void *parent = nullptr;
      bs_.OpenProtocol(controller, &gEfiBlockIoProtocolGuid, &parent, bound_.protocol.DriverBindingHandle,
                       served.handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
      return status;
    }
  }
  served.handle = nullptr;
  return EFI_SUCCESS;
}

// The controller must have an entry in disks_, which both callers ensure. A volume that cannot be
// withdrawn ends the work early, with the entry and the block I/O still held, so its objects stay
// alive and the call can be repeated.
EFI_STATUS ArrivingDisks::stop(EFI_HANDLE controller) {
  auto found = disks_.find(controller);
  for (Served &served : found->second->served) {
    EFI_STATUS status = withdraw(controller, served);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  bs_.CloseProtocol(controller, &gEfiBlockIoProtocolGuid, bound_.protocol.DriverBindingHandle, controller);
  disks_.erase(found);
  return EFI_SUCCESS;
}

}  // namespace hostfw::devices
