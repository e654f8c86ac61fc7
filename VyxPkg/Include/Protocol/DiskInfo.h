// EFI_DISK_INFO_PROTOCOL: what a disk controller learnt of a disk (ATA identify data, SCSI inquiry data),
// the kind of the controller named by its interface GUID.
#pragma once

#include "Uefi/UefiBaseType.h"

// Gives access to the raw identification data of a disk, whichever kind of controller it hangs on.
// A caller first compares Interface with the interface GUIDs below, since that tells which of the
// calls has data to give and how the result must be read.
struct EFI_DISK_INFO_PROTOCOL;

struct EFI_DISK_INFO_PROTOCOL {
  EFI_GUID Interface;
  // The size goes in as the buffer's room and comes back as the size of the data, so it must be
  // set again before each call.
  EFI_STATUS(EFIAPI *Inquiry)
  (IN EFI_DISK_INFO_PROTOCOL *This, IN OUT VOID *InquiryData, IN OUT UINT32 *InquiryDataSize);
  EFI_STATUS(EFIAPI *Identify)
  (IN EFI_DISK_INFO_PROTOCOL *This, IN OUT VOID *IdentifyData, IN OUT UINT32 *IdentifyDataSize);
  EFI_STATUS(EFIAPI *SenseData)
  (IN EFI_DISK_INFO_PROTOCOL *This, IN OUT VOID *SenseData, IN OUT UINT32 *SenseDataSize, OUT UINT8 *SenseDataNumber);
  // The two numbers depend on Interface: for AHCI they are the port and the port multiplier port.
  EFI_STATUS(EFIAPI *WhichIde)(IN EFI_DISK_INFO_PROTOCOL *This, OUT UINT32 *IdeChannel, OUT UINT32 *IdeDevice);
};

inline constinit EFI_GUID gEfiDiskInfoProtocolGuid = {
    0xd432a67f, 0x14dc, 0x484b, {0xb3, 0xbb, 0x3f, 0x02, 0x91, 0x84, 0x93, 0x27}};
inline constinit EFI_GUID gEfiDiskInfoIdeInterfaceGuid = {
    0x5e948fe3, 0x26d3, 0x42b5, {0xaf, 0x17, 0x61, 0x02, 0x87, 0x18, 0x8d, 0xec}};
inline constinit EFI_GUID gEfiDiskInfoAhciInterfaceGuid = {
    0x9e498932, 0x4abc, 0x45af, {0xa3, 0x4d, 0x02, 0x47, 0x78, 0x7b, 0xe7, 0xc6}};
inline constinit EFI_GUID gEfiDiskInfoScsiInterfaceGuid = {
    0x08f74baa, 0xea36, 0x41d9, {0x95, 0x21, 0x21, 0xa7, 0x0f, 0x87, 0x80, 0xbc}};
inline constinit EFI_GUID gEfiDiskInfoSdMmcInterfaceGuid = {
    0x8deec992, 0xd39c, 0x4a5c, {0xab, 0x6b, 0x98, 0x6e, 0x14, 0x24, 0x2b, 0x9d}};
