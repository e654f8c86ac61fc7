// Disks that drivers add while the machine runs (an iSCSI LUN through the SCSI disk driver): a driver
// binding that serves them as the --disk images are served, a child per MBR partition and a volume
// wherever FAT is found.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Storage/Fat/FatImageFileSystem.h"
#include "Devices/Storage/Partitions.h"
#include "Protocol/BlockIo.h"
#include "Protocol/DriverBinding.h"

namespace hostfw::devices {

class ArrivingDisks {
 public:
  // The disks the machine was given at the start (own) are left alone: they are served already.
  ArrivingDisks(EFI_BOOT_SERVICES &bootServices, EFI_HANDLE firmwareImage, std::set<EFI_HANDLE> own);
  ~ArrivingDisks();
  ArrivingDisks(const ArrivingDisks &) = delete;
  ArrivingDisks &operator=(const ArrivingDisks &) = delete;

  EFI_STATUS install();

 private:
  struct Served {
    EFI_HANDLE handle = nullptr;
    std::vector<uint8_t> devicePath;  // a partition's; empty for the disk itself
    std::unique_ptr<storage::PartitionBlockIo> partition;
    std::unique_ptr<storage::fat::FatImageFileSystem> fat;
  };
  struct Disk {
    EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
    std::vector<Served> served;
  };

  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                     EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                 EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                                EFI_HANDLE *ChildHandleBuffer);

  EFI_STATUS start(EFI_HANDLE controller);
  EFI_STATUS stop(EFI_HANDLE controller);
  EFI_STATUS serve(EFI_HANDLE controller, Disk &disk);
  EFI_STATUS serveOne(EFI_HANDLE controller, Served &served);
  EFI_STATUS withdraw(EFI_HANDLE controller, Served &served);

  using Bound = BoundProtocol<EFI_DRIVER_BINDING_PROTOCOL, ArrivingDisks>;
  Bound bound_;
  EFI_BOOT_SERVICES &bs_;
  std::set<EFI_HANDLE> own_;
  std::map<EFI_HANDLE, std::unique_ptr<Disk>> disks_;
};

}  // namespace hostfw::devices
