// The bus driver's records: one per pass-thru it manages, one per SCSI device (target and LUN) on it.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/ExtScsiPassThru.h>
#include <Protocol/ScsiIo.h>

inline constexpr UINT32 SCSI_BUS_SIGNATURE = 0x73627573;     // "sbus"
inline constexpr UINT32 SCSI_DEVICE_SIGNATURE = 0x73646576;  // "sdev"

// Marks a controller the driver manages and leads from it to its record.
inline constinit EFI_GUID gScsiBusPrivateGuid = {
    0xcb4a262f, 0x7ecb, 0x41f2, {0x9a, 0x02, 0x2d, 0x73, 0x66, 0x48, 0x97, 0xfa}};

struct SCSI_BUS {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE DriverHandle;
  EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru;
  EFI_DEVICE_PATH_PROTOCOL *ParentPath;
  UINT32 Marker;  // the private protocol's interface
};

struct SCSI_DEVICE {
  UINT32 Signature;
  SCSI_BUS *Bus;
  EFI_HANDLE Handle;
  EFI_SCSI_IO_PROTOCOL ScsiIo;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;
  UINT8 Target[TARGET_MAX_BYTES];
  UINT64 Lun;
  UINT8 DeviceType;
};

inline SCSI_BUS *ScsiBusFromMarker(UINT32 *Marker) {
  return reinterpret_cast<SCSI_BUS *>(reinterpret_cast<UINT8 *>(Marker) - OFFSET_OF(SCSI_BUS, Marker));
}

inline SCSI_DEVICE *ScsiDeviceFromIo(EFI_SCSI_IO_PROTOCOL *ScsiIo) {
  return reinterpret_cast<SCSI_DEVICE *>(reinterpret_cast<UINT8 *>(ScsiIo) - OFFSET_OF(SCSI_DEVICE, ScsiIo));
}

// Asks the device at Target and Lun who it is; a present device gets a child handle with SCSI I/O and its
// path. EFI_NOT_FOUND when nothing usable answers there.
EFI_STATUS ScsiBusAddDevice(SCSI_BUS *Bus, CONST UINT8 *Target, UINT64 Lun);
// Removes one child; fails (and keeps it) while a driver above will not let go.
EFI_STATUS ScsiBusRemoveDevice(SCSI_BUS *Bus, EFI_HANDLE Child);
