// The DXE services table of the Platform Initialization specification, found in the configuration table.
#pragma once

#include "Uefi/UefiSpec.h"

// The values count up from 0 and are shared with the firmware, so the order must not change. The
// fixed UINT32 base keeps the field at four bytes in the descriptors. The last name is a bound, 7,
// and not a type of memory.
enum EFI_GCD_MEMORY_TYPE : UINT32 {
  EfiGcdMemoryTypeNonExistent,
  EfiGcdMemoryTypeReserved,
  EfiGcdMemoryTypeSystemMemory,
  EfiGcdMemoryTypeMemoryMappedIo,
  EfiGcdMemoryTypePersistent,
  EfiGcdMemoryTypeMoreReliable,
  EfiGcdMemoryTypeUnaccepted,
  EfiGcdMemoryTypeMaximum
};

enum EFI_GCD_IO_TYPE : UINT32 { EfiGcdIoTypeNonExistent, EfiGcdIoTypeReserved, EfiGcdIoTypeIo, EfiGcdIoTypeMaximum };

// Decides how the caller's BaseAddress is read: ignored for the AnySearch kinds, the highest
// acceptable address for the MaxAddress kinds, and the exact start for EfiGcdAllocateAddress. The
// address obtained comes back through the same parameter.
enum EFI_GCD_ALLOCATE_TYPE : UINT32 {
  EfiGcdAllocateAnySearchBottomUp,
  EfiGcdAllocateMaxAddressSearchBottomUp,
  EfiGcdAllocateAddress,
  EfiGcdAllocateAnySearchTopDown,
  EfiGcdAllocateMaxAddressSearchTopDown,
  EfiGcdMaxAllocateType
};

// Describes one region, from BaseAddress up to but not including BaseAddress + Length. With 64-bit
// handles, four bytes of padding follow the type at 0x20, which puts ImageHandle at 0x28 and makes
// the whole 0x38 bytes. Code walking a memory map depends on that stride.
struct EFI_GCD_MEMORY_SPACE_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  // The attributes the region can support; those in force are in the next field, and setting one
  // outside this mask is refused.
  UINT64 Capabilities;
  UINT64 Attributes;
  EFI_GCD_MEMORY_TYPE GcdMemoryType;
  // The image that holds the region, or null while it is not allocated.
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};

// I/O ports have no cache or protection attributes, so the two masks of the memory descriptor are
// absent and the type follows Length directly.
struct EFI_GCD_IO_SPACE_DESCRIPTOR {
  EFI_PHYSICAL_ADDRESS BaseAddress;
  UINT64 Length;
  EFI_GCD_IO_TYPE GcdIoType;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DeviceHandle;
};

using EFI_ADD_MEMORY_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_GCD_MEMORY_TYPE GcdMemoryType,
                                                  IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length,
                                                  IN UINT64 Capabilities);
using EFI_ALLOCATE_MEMORY_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                                       IN EFI_GCD_MEMORY_TYPE GcdMemoryType, IN UINTN Alignment,
                                                       IN UINT64 Length, IN OUT EFI_PHYSICAL_ADDRESS *BaseAddress,
                                                       IN EFI_HANDLE ImageHandle, IN EFI_HANDLE DeviceHandle OPTIONAL);
using EFI_FREE_MEMORY_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length);
using EFI_REMOVE_MEMORY_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length);
using EFI_GET_MEMORY_SPACE_DESCRIPTOR = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress,
                                                             OUT EFI_GCD_MEMORY_SPACE_DESCRIPTOR *Descriptor);
using EFI_SET_MEMORY_SPACE_ATTRIBUTES = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length,
                                                             IN UINT64 Attributes);
using EFI_SET_MEMORY_SPACE_CAPABILITIES = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length,
                                                               IN UINT64 Capabilities);
using EFI_GET_MEMORY_SPACE_MAP = EFI_STATUS(EFIAPI *)(OUT UINTN *NumberOfDescriptors,
                                                      OUT EFI_GCD_MEMORY_SPACE_DESCRIPTOR **MemorySpaceMap);
using EFI_ADD_IO_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_GCD_IO_TYPE GcdIoType, IN EFI_PHYSICAL_ADDRESS BaseAddress,
                                              IN UINT64 Length);
using EFI_ALLOCATE_IO_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_GCD_ALLOCATE_TYPE GcdAllocateType,
                                                   IN EFI_GCD_IO_TYPE GcdIoType, IN UINTN Alignment, IN UINT64 Length,
                                                   IN OUT EFI_PHYSICAL_ADDRESS *BaseAddress, IN EFI_HANDLE ImageHandle,
                                                   IN EFI_HANDLE DeviceHandle OPTIONAL);
using EFI_FREE_IO_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length);
using EFI_REMOVE_IO_SPACE = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress, IN UINT64 Length);
using EFI_GET_IO_SPACE_DESCRIPTOR = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS BaseAddress,
                                                         OUT EFI_GCD_IO_SPACE_DESCRIPTOR *Descriptor);
using EFI_GET_IO_SPACE_MAP = EFI_STATUS(EFIAPI *)(OUT UINTN *NumberOfDescriptors,
                                                  OUT EFI_GCD_IO_SPACE_DESCRIPTOR **IoSpaceMap);
using EFI_DISPATCH = EFI_STATUS(EFIAPI *)();
using EFI_SCHEDULE = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE FirmwareVolumeHandle, IN CONST EFI_GUID *FileName);
using EFI_TRUST = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE FirmwareVolumeHandle, IN CONST EFI_GUID *FileName);
using EFI_PROCESS_FIRMWARE_VOLUME = EFI_STATUS(EFIAPI *)(IN CONST VOID *FirmwareVolumeHeader, IN UINTN Size,
                                                         OUT EFI_HANDLE *FirmwareVolumeHandle);

// The text reads correctly in memory because the low byte, 0x44 or 'D', is stored first.
inline constexpr UINT64 DXE_SERVICES_SIGNATURE = 0x565245535f455844ULL;  // "DXE_SERV"
// The major revision is in the upper 16 bits and the minor in the lower, giving 0x00010046.
inline constexpr UINT32 DXE_SERVICES_REVISION = (1u << 16) | 70u;

// The firmware fills this table and callers reach each service by its position, so members must
// not be reordered, removed or inserted. That is why SetMemorySpaceCapabilities stands at the end
// and not beside the attributes call.
struct EFI_DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_ADD_MEMORY_SPACE AddMemorySpace;
  EFI_ALLOCATE_MEMORY_SPACE AllocateMemorySpace;
  EFI_FREE_MEMORY_SPACE FreeMemorySpace;
  EFI_REMOVE_MEMORY_SPACE RemoveMemorySpace;
  EFI_GET_MEMORY_SPACE_DESCRIPTOR GetMemorySpaceDescriptor;
  EFI_SET_MEMORY_SPACE_ATTRIBUTES SetMemorySpaceAttributes;
  // The service allocates the returned array from pool, and the caller has to free it; the same
  // goes for GetIoSpaceMap.
  EFI_GET_MEMORY_SPACE_MAP GetMemorySpaceMap;
  EFI_ADD_IO_SPACE AddIoSpace;
  EFI_ALLOCATE_IO_SPACE AllocateIoSpace;
  EFI_FREE_IO_SPACE FreeIoSpace;
  EFI_REMOVE_IO_SPACE RemoveIoSpace;
  EFI_GET_IO_SPACE_DESCRIPTOR GetIoSpaceDescriptor;
  EFI_GET_IO_SPACE_MAP GetIoSpaceMap;
  EFI_DISPATCH Dispatch;
  EFI_SCHEDULE Schedule;
  EFI_TRUST Trust;
  EFI_PROCESS_FIRMWARE_VOLUME ProcessFirmwareVolume;
  EFI_SET_MEMORY_SPACE_CAPABILITIES SetMemorySpaceCapabilities;
};
// The 24-byte header and thirteen 8-byte pointers come to 128, or 0x80; all eighteen pointers give
// 0xA8. Both checks therefore hold only for 64-bit builds, and they catch a member that was lost
// or added.
static_assert(OFFSET_OF(EFI_DXE_SERVICES, Dispatch) == 0x80);
static_assert(sizeof(EFI_DXE_SERVICES) == 0xA8);

// Compared with the VendorGuid of each configuration table entry to find the services table. Being
// inline, it is one object across all the sources that include it, and constinit rules out any
// start-up code to fill it.
inline constinit EFI_GUID gEfiDxeServicesTableGuid = {
    0x05ad34ba, 0x6f02, 0x4214, {0x95, 0x2e, 0x4d, 0xa0, 0x39, 0x8e, 0x2b, 0xb9}};
