// EFI_SCSI_IO_PROTOCOL: one SCSI device (a target and LUN) behind a SCSI channel, as its bus driver offers it.
#pragma once

#include "Uefi/UefiBaseType.h"

// A caller fills a request packet with a command block, data buffers and a timeout, then hands it
// to ExecuteScsiCommand. The adapter status, target status and sense data come back through that
// same packet. The type and location calls identify the device, and the two resets differ in how
// much of the channel they disturb.
struct EFI_SCSI_IO_PROTOCOL;

// Peripheral device types of INQUIRY data.
inline constexpr UINT8 EFI_SCSI_TYPE_DISK = 0x00;
inline constexpr UINT8 EFI_SCSI_TYPE_WLUN = 0x1e;
// The type is a five-bit field, so this is its highest value.
inline constexpr UINT8 EFI_SCSI_TYPE_UNKNOWN = 0x1f;

inline constexpr UINT8 EFI_SCSI_IO_DATA_DIRECTION_READ = 0;
inline constexpr UINT8 EFI_SCSI_IO_DATA_DIRECTION_WRITE = 1;
inline constexpr UINT8 EFI_SCSI_IO_DATA_DIRECTION_BIDIRECTIONAL = 2;

inline constexpr UINT8 EFI_SCSI_IO_STATUS_HOST_ADAPTER_OK = 0x00;
inline constexpr UINT8 EFI_SCSI_IO_STATUS_HOST_ADAPTER_OTHER = 0x7f;
inline constexpr UINT8 EFI_SCSI_IO_STATUS_TARGET_GOOD = 0x00;
inline constexpr UINT8 EFI_SCSI_IO_STATUS_TARGET_CHECK_CONDITION = 0x02;
inline constexpr UINT8 EFI_SCSI_IO_STATUS_TARGET_BUSY = 0x08;

struct EFI_SCSI_IO_SCSI_REQUEST_PACKET {
  UINT64 Timeout;  // 100-ns units, 0 = wait without limit
  VOID *InDataBuffer;
  VOID *OutDataBuffer;
  VOID *SenseData;
  VOID *Cdb;
  // Both transfer lengths and SenseDataLength go in as buffer sizes and come back as the bytes
  // moved, so set them again before reusing a packet.
  UINT32 InTransferLength;
  UINT32 OutTransferLength;
  UINT8 CdbLength;
  UINT8 DataDirection;
  UINT8 HostAdapterStatus;
  UINT8 TargetStatus;
  UINT8 SenseDataLength;
};

struct EFI_SCSI_IO_PROTOCOL {
  EFI_STATUS(EFIAPI *GetDeviceType)(IN EFI_SCSI_IO_PROTOCOL *This, OUT UINT8 *DeviceType);
  EFI_STATUS(EFIAPI *GetDeviceLocation)(IN EFI_SCSI_IO_PROTOCOL *This, IN OUT UINT8 **Target, OUT UINT64 *Lun);
  EFI_STATUS(EFIAPI *ResetBus)(IN EFI_SCSI_IO_PROTOCOL *This);
  EFI_STATUS(EFIAPI *ResetDevice)(IN EFI_SCSI_IO_PROTOCOL *This);
  // With a null Event the call blocks; with an event, the packet and its buffers must stay alive
  // until it is signalled.
  EFI_STATUS(EFIAPI *ExecuteScsiCommand)
  (IN EFI_SCSI_IO_PROTOCOL *This, IN OUT EFI_SCSI_IO_SCSI_REQUEST_PACKET *Packet, IN EFI_EVENT Event OPTIONAL);
  UINT32 IoAlign;
};

inline constinit EFI_GUID gEfiScsiIoProtocolGuid = {
    0x932f47e6, 0x2362, 0x4002, {0x80, 0x3e, 0x3c, 0xd5, 0x4b, 0x13, 0x8f, 0x85}};
