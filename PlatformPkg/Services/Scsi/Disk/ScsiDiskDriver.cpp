// The disk driver's binding: block I/O on every SCSI I/O handle of a direct-access device.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ScsiDiskImpl.h"
#include "ServiceDriver.h"

// Serves SCSI disks as block I/O through the driver binding model: Supported probes a controller,
// Start builds a SCSI_DISK record for it, and Stop takes that record apart. The SCSI I/O protocol
// stays open BY_DRIVER from a successful Start until Stop, which marks the controller as taken.
// Stop finds the record again from the installed block I/O interface, so the record must live as
// long as that interface is installed.
EFI_STATUS EFIAPI ScsiDiskEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr UINT8 kSimplifiedDirectAccess = 0x0e;
constexpr UINT8 kRemovableBit = 0x80;

// A device whose type query fails counts as no disk, so Supported turns it away.
BOOLEAN IsDisk(EFI_SCSI_IO_PROTOCOL *ScsiIo) {
  UINT8 Type = EFI_SCSI_TYPE_UNKNOWN;
  return !EFI_ERROR(ScsiIo->GetDeviceType(ScsiIo, &Type)) &&
         (Type == EFI_SCSI_TYPE_DISK || Type == kSimplifiedDirectAccess);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_SCSI_IO_PROTOCOL *ScsiIo = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiScsiIoProtocolGuid, reinterpret_cast<VOID **>(&ScsiIo),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const BOOLEAN Disk = IsDisk(ScsiIo);
  // The open above was only a probe. Left in place, it would make Start's own BY_DRIVER open fail
  // with EFI_ALREADY_STARTED.
  gBS->CloseProtocol(Controller, &gEfiScsiIoProtocolGuid, This->DriverBindingHandle, Controller);
  return Disk ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

BOOLEAN Removable(SCSI_DISK *Disk) {
  SCSI_CDB Cdb;
  ScsiCdbInquiry(&Cdb, SCSI_INQUIRY_LENGTH);
  UINT8 Inquiry[SCSI_INQUIRY_LENGTH] = {};
  UINT32 Length = sizeof(Inquiry);
  // The removable bit sits in byte 1, so at least two bytes must have arrived. A failed or shorter
  // INQUIRY makes the disk count as fixed, and Start then insists on a usable medium.
  return !EFI_ERROR(ScsiDiskRun(Disk, &Cdb, EFI_SCSI_IO_DATA_DIRECTION_READ, Inquiry, &Length)) && Length >= 2 &&
         (Inquiry[1] & kRemovableBit) != 0;
}

// A fixed disk that has no usable medium is not served; a removable one is, and reports its medium later.
EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  auto *Disk = static_cast<SCSI_DISK *>(PoolAllocZero(sizeof(SCSI_DISK)));
  if (Disk == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Disk->Signature = SCSI_DISK_SIGNATURE;
  Disk->Handle = Controller;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiScsiIoProtocolGuid, reinterpret_cast<VOID **>(&Disk->ScsiIo),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    PoolFree(Disk);
    return Status;
  }
  Disk->BlockIo = gScsiDiskBlockIoTemplate;
  Disk->BlockIo.Media = &Disk->Media;
  Disk->Media.MediaId = 1;
  Disk->Media.IoAlign = Disk->ScsiIo->IoAlign;
  // These two values hold until a capacity has been read; a removable drive that starts empty
  // keeps them.
  Disk->Media.BlockSize = 512;
  Disk->Media.LogicalBlocksPerPhysicalBlock = 1;
  Disk->Media.RemovableMedia = Removable(Disk);
  Status = ScsiDiskDetectMedia(Disk);
  if (EFI_ERROR(Status) && !Disk->Media.RemovableMedia) {
    DEBUG_MSG(DebugLevelError, "ScsiDisk: the disk cannot be used: %r\n", Status);
  } else {
    // The result replaces the detection status. For an empty removable drive, EFI_NO_MEDIA from
    // the detection becomes EFI_SUCCESS here once the interface is installed.
    Status = gBS->InstallMultipleProtocolInterfaces(&Controller, &gEfiBlockIoProtocolGuid, &Disk->BlockIo, nullptr);
  }
  // Reached with an error from either branch above: an unusable fixed disk or a failed
  // installation. Block I/O is not installed in either case, so the record can be freed.
  if (EFI_ERROR(Status)) {
    gBS->CloseProtocol(Controller, &gEfiScsiIoProtocolGuid, This->DriverBindingHandle, Controller);
    PoolFree(Disk);
  }
  return Status;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(&BlockIo),
                                  This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  SCSI_DISK *Disk = ScsiDiskFromBlockIo(BlockIo);
  if (Disk->Signature != SCSI_DISK_SIGNATURE) {
    return EFI_UNSUPPORTED;
  }
  // Uninstalling comes first because it can be refused while the interface is in use; the record
  // and the SCSI I/O open are then untouched and the disk goes on working.
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(Controller, &gEfiBlockIoProtocolGuid, &Disk->BlockIo, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gBS->CloseProtocol(Controller, &gEfiScsiIoProtocolGuid, This->DriverBindingHandle, Controller);
  Disk->Signature = 0;
  PoolFree(Disk);
  return EFI_SUCCESS;
}

constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
constinit SERVICE_DRIVER gDriver = ServiceDriverOf(&gBinding, u"SCSI Disk Driver");

}  // namespace

EFI_STATUS EFIAPI ScsiDiskEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  return ServiceDriverInstall(ImageHandle, SystemTable, &gDriver);
}
