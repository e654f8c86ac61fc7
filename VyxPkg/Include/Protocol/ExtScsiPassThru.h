// EFI_EXT_SCSI_PASS_THRU_PROTOCOL: SCSI commands sent to the targets and LUNs behind a SCSI channel.
#pragma once

#include "Protocol/DevicePath.h"

// Carries SCSI command blocks from a caller to a device behind a host adapter. A caller walks the
// devices with GetNextTargetLun, or gets one from a device path, then fills a request packet and
// passes it to PassThru with that target and LUN. The packet works both ways: it brings in buffers
// and lengths, and takes back the lengths really moved and the status bytes.
struct EFI_EXT_SCSI_PASS_THRU_PROTOCOL;

// Size of the array behind each Target pointer; a caller provides all 16 bytes even when the
// adapter's target number needs just one.
inline constexpr UINT32 TARGET_MAX_BYTES = 0x10;
inline constexpr UINT32 EFI_EXT_SCSI_PASS_THRU_ATTRIBUTES_PHYSICAL = 0x0001;
inline constexpr UINT32 EFI_EXT_SCSI_PASS_THRU_ATTRIBUTES_LOGICAL = 0x0002;
inline constexpr UINT32 EFI_EXT_SCSI_PASS_THRU_ATTRIBUTES_NONBLOCKIO = 0x0004;

// The directions are plain values, not bits: read is 0, so they must be compared with == and not
// masked.
inline constexpr UINT8 EFI_EXT_SCSI_DATA_DIRECTION_READ = 0;
inline constexpr UINT8 EFI_EXT_SCSI_DATA_DIRECTION_WRITE = 1;
inline constexpr UINT8 EFI_EXT_SCSI_DATA_DIRECTION_BIDIRECTIONAL = 2;

inline constexpr UINT8 EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OK = 0x00;
inline constexpr UINT8 EFI_EXT_SCSI_STATUS_HOST_ADAPTER_DATA_OVERRUN_UNDERRUN = 0x12;
inline constexpr UINT8 EFI_EXT_SCSI_STATUS_HOST_ADAPTER_OTHER = 0x7f;
inline constexpr UINT8 EFI_EXT_SCSI_STATUS_TARGET_GOOD = 0x00;
inline constexpr UINT8 EFI_EXT_SCSI_STATUS_TARGET_CHECK_CONDITION = 0x02;

struct EFI_EXT_SCSI_PASS_THRU_MODE {
  UINT32 AdapterId;
  UINT32 Attributes;
  // Buffer addresses must be multiples of this value; 0 and 1 both mean that no alignment is
  // needed.
  UINT32 IoAlign;
};

struct EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET {
  // Five seconds are 50,000,000 units.
  UINT64 Timeout;  // 100-ns units, 0 = wait without limit
  VOID *InDataBuffer;
  VOID *OutDataBuffer;
  VOID *SenseData;
  VOID *Cdb;
  // Both lengths are in bytes and are overwritten with the count moved, so a packet that is used
  // again needs them set anew.
  UINT32 InTransferLength;
  UINT32 OutTransferLength;
  UINT8 CdbLength;
  UINT8 DataDirection;
  // Read this before TargetStatus, since the target's byte says little when the adapter could not
  // deliver the command.
  UINT8 HostAdapterStatus;
  UINT8 TargetStatus;
  // Goes in as the room at SenseData and comes back as the bytes written there, which matter after
  // a check condition.
  UINT8 SenseDataLength;
};

using EFI_EXT_SCSI_PASS_THRU_PASSTHRU = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This, IN UINT8 *Target,
                                                             IN UINT64 Lun,
                                                             IN OUT EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET *Packet,
                                                             IN EFI_EVENT Event);
using EFI_EXT_SCSI_PASS_THRU_GET_NEXT_TARGET_LUN = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This,
                                                                        IN OUT UINT8 **Target, IN OUT UINT64 *Lun);
using EFI_EXT_SCSI_PASS_THRU_BUILD_DEVICE_PATH = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This,
                                                                      IN UINT8 *Target, IN UINT64 Lun,
                                                                      OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath);
using EFI_EXT_SCSI_PASS_THRU_GET_TARGET_LUN = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This,
                                                                   IN EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                                                   OUT UINT8 **Target, OUT UINT64 *Lun);
using EFI_EXT_SCSI_PASS_THRU_RESET_CHANNEL = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This);
using EFI_EXT_SCSI_PASS_THRU_RESET_TARGET_LUN = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This,
                                                                     IN UINT8 *Target, IN UINT64 Lun);
using EFI_EXT_SCSI_PASS_THRU_GET_NEXT_TARGET = EFI_STATUS(EFIAPI *)(IN EFI_EXT_SCSI_PASS_THRU_PROTOCOL *This,
                                                                    IN OUT UINT8 **Target);

struct EFI_EXT_SCSI_PASS_THRU_PROTOCOL {
  EFI_EXT_SCSI_PASS_THRU_MODE *Mode;
  // A NULL Event makes the call block. Otherwise, on an adapter with the NONBLOCKIO attribute, the
  // packet and its buffers must stay in place until the event is signalled.
  EFI_EXT_SCSI_PASS_THRU_PASSTHRU PassThru;
  // A walk begins with all 16 target bytes set to 0xFF, and each call replaces target and LUN with
  // the next pair until EFI_NOT_FOUND.
  EFI_EXT_SCSI_PASS_THRU_GET_NEXT_TARGET_LUN GetNextTargetLun;
  // Allocates the node it returns, which the caller frees; GetTargetLun goes the opposite way,
  // from node to target and LUN.
  EFI_EXT_SCSI_PASS_THRU_BUILD_DEVICE_PATH BuildDevicePath;
  EFI_EXT_SCSI_PASS_THRU_GET_TARGET_LUN GetTargetLun;
  EFI_EXT_SCSI_PASS_THRU_RESET_CHANNEL ResetChannel;
  EFI_EXT_SCSI_PASS_THRU_RESET_TARGET_LUN ResetTargetLun;
  EFI_EXT_SCSI_PASS_THRU_GET_NEXT_TARGET GetNextTarget;
};

inline constinit EFI_GUID gEfiExtScsiPassThruProtocolGuid = {
    0x143b7632, 0xb81b, 0x4cb7, {0xab, 0xd3, 0xb6, 0x25, 0xa5, 0xb9, 0xbf, 0xfe}};
