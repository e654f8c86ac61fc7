// The bus driver's binding: on every controller with an extended SCSI pass-thru and a device path, a child
// for each target and LUN the pass-thru reports.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ScsiBusImpl.h"
#include "ServiceDriver.h"

EFI_STATUS EFIAPI ScsiBusEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// A pass-thru that never ends its list is still scanned in bounded time.
constexpr UINT32 kMaxDevices = 256;

// The BY_DRIVER open is a trial: it fails while a driver already holds the pass-thru. It is closed
// at once, as Supported must leave the controller unchanged and Start opens it again.
EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  VOID *PassThru = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiExtScsiPassThruProtocolGuid, &PassThru,
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gBS->CloseProtocol(Controller, &gEfiExtScsiPassThruProtocolGuid, This->DriverBindingHandle, Controller);
  return gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, nullptr, This->DriverBindingHandle, Controller,
                           EFI_OPEN_PROTOCOL_TEST_PROTOCOL);
}

VOID Scan(SCSI_BUS *Bus) {
  UINT8 Target[TARGET_MAX_BYTES];
  // A target of all 0xff bytes asks GetNextTargetLun for the first entry. Afterwards Target and
  // Lun hold the last place reported, from which the next call goes on, so the loop must not alter
  // them.
  SetMem(Target, sizeof(Target), 0xff);
  UINT8 *Cursor = Target;
  UINT64 Lun = 0;
  // Found counts the places reported, not the children made, so places without a device use up the
  // limit too.
  for (UINT32 Found = 0; Found < kMaxDevices; Found++) {
    if (EFI_ERROR(Bus->PassThru->GetNextTargetLun(Bus->PassThru, &Cursor, &Lun))) {
      return;
    }
    const EFI_STATUS Status = ScsiBusAddDevice(Bus, Target, Lun);
    // One device that cannot be added is logged and passed over; the rest of the bus is still
    // scanned.
    if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
      DEBUG_MSG(DebugLevelError, "ScsiBus: LUN %lx left out: %r\n", Lun, Status);
    }
  }
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  auto *Bus = static_cast<SCSI_BUS *>(PoolAllocZero(sizeof(SCSI_BUS)));
  if (Bus == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Bus->Signature = SCSI_BUS_SIGNATURE;
  Bus->Controller = Controller;
  Bus->DriverHandle = This->DriverBindingHandle;
  EFI_STATUS Status =
      gBS->OpenProtocol(Controller, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Bus->ParentPath),
                        Bus->DriverHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (!EFI_ERROR(Status)) {
    // Opening BY_DRIVER claims the pass-thru for this driver, so later failures must close it. The
    // device path above was only looked up and needs no close.
    Status = gBS->OpenProtocol(Controller, &gEfiExtScsiPassThruProtocolGuid, reinterpret_cast<VOID **>(&Bus->PassThru),
                               Bus->DriverHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  }
  if (EFI_ERROR(Status)) {
    PoolFree(Bus);
    return Status;
  }
  // The interface installed is the address of Bus->Marker, from which Stop finds the record again
  // through ScsiBusFromMarker. It must be in place before Scan makes children that Stop may have
  // to remove.
  Status = gBS->InstallMultipleProtocolInterfaces(&Controller, &gScsiBusPrivateGuid, &Bus->Marker, nullptr);
  if (EFI_ERROR(Status)) {
    gBS->CloseProtocol(Controller, &gEfiExtScsiPassThruProtocolGuid, Bus->DriverHandle, Controller);
    PoolFree(Bus);
    return Status;
  }
  Scan(Bus);
  // An empty bus also counts as started: the controller stays managed without children.
  return EFI_SUCCESS;
}

// The firmware first calls with the children to remove, then with Count 0 to release the
// controller itself. Only the second kind of call frees the bus record, which the children point
// to.
EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN Count, EFI_HANDLE *Children) {
  UINT32 *Marker = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Controller, &gScsiBusPrivateGuid, reinterpret_cast<VOID **>(&Marker),
                                  This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_UNSUPPORTED;
  }
  SCSI_BUS *Bus = ScsiBusFromMarker(Marker);
  ASSERT(Bus->Signature == SCSI_BUS_SIGNATURE);
  if (Count != 0) {
    EFI_STATUS Status = EFI_SUCCESS;
    for (UINTN Index = 0; Index < Count; Index++) {
      const EFI_STATUS Removed = ScsiBusRemoveDevice(Bus, Children[Index]);
      // A child that will not go does not keep the others from being tried; the last failure is
      // what is returned.
      Status = EFI_ERROR(Removed) ? Removed : Status;
    }
    return Status;
  }
  const EFI_STATUS Status =
      gBS->UninstallMultipleProtocolInterfaces(Controller, &gScsiBusPrivateGuid, &Bus->Marker, nullptr);
  // If the marker cannot be removed, the pass-thru stays open and the record stays allocated, so
  // Stop can be called again.
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gBS->CloseProtocol(Controller, &gEfiExtScsiPassThruProtocolGuid, Bus->DriverHandle, Controller);
  PoolFree(Bus);
  return EFI_SUCCESS;
}

constinit EFI_DRIVER_BINDING_PROTOCOL gBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};
constinit SERVICE_DRIVER gDriver = ServiceDriverOf(&gBinding, u"SCSI Bus Driver");

}  // namespace

EFI_STATUS EFIAPI ScsiBusEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  return ServiceDriverInstall(ImageHandle, SystemTable, &gDriver);
}
