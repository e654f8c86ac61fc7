// A SCSI device on the bus: found by INQUIRY, offered as SCSI I/O on a child handle whose path ends in the
// node the pass-thru builds for it.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ScsiBusImpl.h"
#include "ScsiCommand.h"

namespace {

constexpr UINT64 kInquiryTimeout = 50000000;  // 5 s, in 100 ns
constexpr UINT32 kInquiryAttempts = 3;

// The protocol structure lives inside SCSI_DEVICE, so the record is found by stepping back from
// its address. This must be the instance within a record; a copy of the structure kept elsewhere
// would lead to unrelated memory.
SCSI_DEVICE *DeviceOf(EFI_SCSI_IO_PROTOCOL *This) {
  SCSI_DEVICE *Device = ScsiDeviceFromIo(This);
  ASSERT(Device->Signature == SCSI_DEVICE_SIGNATURE);
  return Device;
}

EFI_STATUS EFIAPI GetDeviceType(EFI_SCSI_IO_PROTOCOL *This, UINT8 *DeviceType) {
  if (This == nullptr || DeviceType == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *DeviceType = DeviceOf(This)->DeviceType;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetDeviceLocation(EFI_SCSI_IO_PROTOCOL *This, UINT8 **Target, UINT64 *Lun) {
  // Target is a pointer to the caller's pointer: both levels must be set, and the buffer must hold
  // TARGET_MAX_BYTES, since that many bytes are copied whatever the target's real length.
  if (This == nullptr || Target == nullptr || *Target == nullptr || Lun == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SCSI_DEVICE *Device = DeviceOf(This);
  CopyMem(*Target, Device->Target, TARGET_MAX_BYTES);
  *Lun = Device->Lun;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ResetBus(EFI_SCSI_IO_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The reset goes to the whole channel, so the other devices on it are reset too, unlike
  // ResetDevice, which names one target and LUN.
  EFI_EXT_SCSI_PASS_THRU_PROTOCOL *PassThru = DeviceOf(This)->Bus->PassThru;
  return PassThru->ResetChannel(PassThru);
}

EFI_STATUS EFIAPI ResetDevice(EFI_SCSI_IO_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SCSI_DEVICE *Device = DeviceOf(This);
  return Device->Bus->PassThru->ResetTargetLun(Device->Bus->PassThru, Device->Target, Device->Lun);
}

// The two packets are laid out alike by definition; the copy keeps the pass-thru from writing through a
// caller's packet of the other type.
EFI_STATUS Execute(SCSI_BUS *Bus, UINT8 *Target, UINT64 Lun, EFI_SCSI_IO_SCSI_REQUEST_PACKET *Packet) {
  EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET Request = {};
  Request.Timeout = Packet->Timeout;
  Request.InDataBuffer = Packet->InDataBuffer;
  Request.OutDataBuffer = Packet->OutDataBuffer;
  Request.SenseData = Packet->SenseData;
  Request.Cdb = Packet->Cdb;
  Request.InTransferLength = Packet->InTransferLength;
  Request.OutTransferLength = Packet->OutTransferLength;
  Request.CdbLength = Packet->CdbLength;
  Request.DataDirection = Packet->DataDirection;
  // Without a sense buffer the length is forced to 0, so a stale SenseDataLength in the caller's
  // packet never announces room that does not exist.
  Request.SenseDataLength = Packet->SenseData == nullptr ? 0 : Packet->SenseDataLength;
  const EFI_STATUS Status = Bus->PassThru->PassThru(Bus->PassThru, Target, Lun, &Request, nullptr);
  // The results are copied back whatever Status is, because callers judge a failed command by
  // them: ScsiDiskRun reads both statuses and the sense data after EFI_DEVICE_ERROR as well. The
  // lengths are therefore both input and output, and a packet has to be refilled before it is used
  // again.
  Packet->InTransferLength = Request.InTransferLength;
  Packet->OutTransferLength = Request.OutTransferLength;
  Packet->HostAdapterStatus = Request.HostAdapterStatus;
  Packet->TargetStatus = Request.TargetStatus;
  Packet->SenseDataLength = Request.SenseDataLength;
  return Status;
}

// The pass-thru is called blocking; a caller's event is signalled once the command is done.
EFI_STATUS EFIAPI ExecuteScsiCommand(EFI_SCSI_IO_PROTOCOL *This, EFI_SCSI_IO_SCSI_REQUEST_PACKET *Packet,
                                     EFI_EVENT Event) {
  if (This == nullptr || Packet == nullptr || Packet->Cdb == nullptr || Packet->CdbLength == 0 ||
      Packet->DataDirection > EFI_SCSI_IO_DATA_DIRECTION_BIDIRECTIONAL) {
    return EFI_INVALID_PARAMETER;
  }
  SCSI_DEVICE *Device = DeviceOf(This);
  const EFI_STATUS Status = Execute(Device->Bus, Device->Target, Device->Lun, Packet);
  if (Event != nullptr) {
    gBS->SignalEvent(Event);
  }
  return Status;
}

// INQUIRY answers even where a unit attention is pending; a short answer or a passing error is tried again.
EFI_STATUS Inquire(SCSI_BUS *Bus, UINT8 *Target, UINT64 Lun, UINT8 *Data) {
  // Data must have room for SCSI_INQUIRY_LENGTH bytes. The CDB is built once, while the packet is
  // made anew in each attempt.
  SCSI_CDB Cdb;
  ScsiCdbInquiry(&Cdb, SCSI_INQUIRY_LENGTH);
  EFI_STATUS Status = EFI_DEVICE_ERROR;
  for (UINT32 Attempt = 0; Attempt < kInquiryAttempts; Attempt++) {
    UINT8 Sense[SCSI_SENSE_LENGTH];
    // A fresh packet is needed each time because Execute overwrites its lengths: after a 4-byte
    // answer a reused packet would ask for only 4 bytes and could not pass the check below.
    EFI_SCSI_IO_SCSI_REQUEST_PACKET Packet = {};
    Packet.Timeout = kInquiryTimeout;
    Packet.InDataBuffer = Data;
    Packet.InTransferLength = SCSI_INQUIRY_LENGTH;
    Packet.SenseData = Sense;
    Packet.SenseDataLength = sizeof(Sense);
    Packet.Cdb = Cdb.Bytes;
    Packet.CdbLength = Cdb.Length;
    Packet.DataDirection = EFI_SCSI_IO_DATA_DIRECTION_READ;
    Status = Execute(Bus, Target, Lun, &Packet);
    // A successful call only says that the command was carried; the target and the host adapter
    // report separately, and the answer must also be at least 5 bytes long.
    if (!EFI_ERROR(Status) && Packet.TargetStatus == EFI_SCSI_IO_STATUS_TARGET_GOOD &&
        Packet.HostAdapterStatus == EFI_SCSI_IO_STATUS_HOST_ADAPTER_OK && Packet.InTransferLength >= 5) {
      return EFI_SUCCESS;
    }
    // A call that succeeded but failed the check above becomes EFI_DEVICE_ERROR, so running out of
    // attempts cannot return success without usable data.
    Status = EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  return Status;
}

}  // namespace

// Nothing is allocated until the device has answered and been accepted. From then on each failure
// undoes the steps before it, so the function leaves either a complete child or none. On success
// the record and its path belong to the child until ScsiBusRemoveDevice frees them.
EFI_STATUS ScsiBusAddDevice(SCSI_BUS *Bus, CONST UINT8 *Target, UINT64 Lun) {
  // The pass-thru calls take a writable target, so they get this copy and the caller's const bytes
  // stay as they are. Scan relies on that, as it continues its enumeration from the same buffer.
  UINT8 Location[TARGET_MAX_BYTES];
  CopyMem(Location, Target, sizeof(Location));
  UINT8 Inquiry[SCSI_INQUIRY_LENGTH] = {};
  EFI_STATUS Status = Inquire(Bus, Location, Lun, Inquiry);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelWarning, "ScsiBus: no answer to INQUIRY at LUN %lx: %r\n", Lun, Status);
    // Whatever the reason for the failure, the caller sees EFI_NOT_FOUND, which Scan treats as an
    // ordinary empty place.
    return EFI_NOT_FOUND;
  }
  // Only a device that is connected at this LUN is a device (peripheral qualifier 0).
  const UINT8 DeviceType = Inquiry[0] & 0x1f;
  // The top three bits are the qualifier, the low five the type. A first byte of 0x00 gives
  // qualifier 0 and type 0 and is accepted; 0x7f gives qualifier 3 and type 0x1f and is refused.
  if ((Inquiry[0] >> 5) != 0 || DeviceType == EFI_SCSI_TYPE_UNKNOWN) {
    return EFI_NOT_FOUND;
  }
  EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
  Status = Bus->PassThru->BuildDevicePath(Bus->PassThru, Location, Lun, &Node);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Device = static_cast<SCSI_DEVICE *>(PoolAllocZero(sizeof(SCSI_DEVICE)));
  if (Device != nullptr) {
    Device->DevicePath = AppendDeviceNode(Bus->ParentPath, Node);
  }
  // AppendDeviceNode returns a new path with the node copied into it, so the node is released here
  // on success and failure alike, before the results are checked.
  PoolFree(Node);
  if (Device == nullptr || Device->DevicePath == nullptr) {
    PoolFree(Device);
    return EFI_OUT_OF_RESOURCES;
  }
  Device->Signature = SCSI_DEVICE_SIGNATURE;
  Device->Bus = Bus;
  CopyMem(Device->Target, Location, sizeof(Location));
  Device->Lun = Lun;
  Device->DeviceType = DeviceType;
  // Execute passes callers' buffers straight to the pass-thru without a bounce buffer, so the
  // pass-thru's own alignment demand has to be published to them.
  Device->ScsiIo = {GetDeviceType, GetDeviceLocation,  ResetBus,
                    ResetDevice,   ExecuteScsiCommand, Bus->PassThru->Mode->IoAlign};
  // Device->Handle is still null from the zeroed allocation, which makes the boot services create
  // a new handle and store it there.
  Status = gBS->InstallMultipleProtocolInterfaces(&Device->Handle, &gEfiDevicePathProtocolGuid, Device->DevicePath,
                                                  &gEfiScsiIoProtocolGuid, &Device->ScsiIo, nullptr);
  if (EFI_ERROR(Status)) {
    PoolFree(Device->DevicePath);
    PoolFree(Device);
    return Status;
  }
  VOID *Opened = nullptr;
  // This open records the new handle as a child of the controller, so the firmware knows which
  // children to hand to Stop.
  Status = gBS->OpenProtocol(Bus->Controller, &gEfiExtScsiPassThruProtocolGuid, &Opened, Bus->DriverHandle,
                             Device->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(Status)) {
    gBS->UninstallMultipleProtocolInterfaces(Device->Handle, &gEfiDevicePathProtocolGuid, Device->DevicePath,
                                             &gEfiScsiIoProtocolGuid, &Device->ScsiIo, nullptr);
    PoolFree(Device->DevicePath);
    PoolFree(Device);
  }
  return Status;
}

EFI_STATUS ScsiBusRemoveDevice(SCSI_BUS *Bus, EFI_HANDLE Child) {
  EFI_SCSI_IO_PROTOCOL *ScsiIo = nullptr;
  // GET_PROTOCOL only looks the interface up and leaves no open entry that would have to be
  // closed.
  if (EFI_ERROR(gBS->OpenProtocol(Child, &gEfiScsiIoProtocolGuid, reinterpret_cast<VOID **>(&ScsiIo), Bus->DriverHandle,
                                  Bus->Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_INVALID_PARAMETER;
  }
  SCSI_DEVICE *Device = ScsiDeviceFromIo(ScsiIo);
  // A child that belongs to another pass-thru is refused before anything about it is changed.
  if (Device->Signature != SCSI_DEVICE_SIGNATURE || Device->Bus != Bus) {
    return EFI_INVALID_PARAMETER;
  }
  // The link to the parent is dropped first and put back below if the uninstall fails, so a child
  // that stays is still listed under its controller.
  gBS->CloseProtocol(Bus->Controller, &gEfiExtScsiPassThruProtocolGuid, Bus->DriverHandle, Child);
  const EFI_STATUS Status = gBS->UninstallMultipleProtocolInterfaces(
      Child, &gEfiDevicePathProtocolGuid, Device->DevicePath, &gEfiScsiIoProtocolGuid, &Device->ScsiIo, nullptr);
  if (EFI_ERROR(Status)) {
    VOID *Opened = nullptr;
    gBS->OpenProtocol(Bus->Controller, &gEfiExtScsiPassThruProtocolGuid, &Opened, Bus->DriverHandle, Child,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    return Status;
  }
  // The path and the record hold the published interfaces, so they may be freed only once the
  // uninstall has succeeded.
  PoolFree(Device->DevicePath);
  PoolFree(Device);
  return EFI_SUCCESS;
}
