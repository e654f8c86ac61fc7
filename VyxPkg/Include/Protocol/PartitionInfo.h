// EFI_PARTITION_INFO_PROTOCOL: the kind of a partition and whether it is the EFI system partition.
#pragma once

#include <Uefi.h>

inline constexpr UINT32 EFI_PARTITION_INFO_PROTOCOL_REVISION = 0x0001000;
inline constexpr UINT32 PARTITION_TYPE_OTHER = 0;
inline constexpr UINT32 PARTITION_TYPE_MBR = 1;
inline constexpr UINT32 PARTITION_TYPE_GPT = 2;

#pragma pack(push, 1)
struct EFI_PARTITION_INFO_PROTOCOL {
  UINT32 Revision;
  UINT32 Type;
  UINT8 System;  // 1 for the EFI system partition
  UINT8 Reserved[7];
  UINT8 Info[128];  // the partition's MBR record (16 bytes) or GPT entry (128 bytes)
};
#pragma pack(pop)
static_assert(sizeof(EFI_PARTITION_INFO_PROTOCOL) == 144);

inline constinit EFI_GUID gEfiPartitionInfoProtocolGuid = {
    0x8cf2f62c, 0xbc9b, 0x4821, {0x80, 0x8d, 0xec, 0x9e, 0xc4, 0x21, 0xa1, 0xa0}};
