// The system table, boot services and runtime services of the UEFI specification.
#pragma once

#include "Uefi/UefiBaseType.h"
#include "Protocol/DevicePath.h"
#include "Protocol/SimpleTextIn.h"
#include "Protocol/SimpleTextOut.h"

// AllocatePages reads its Memory argument by this choice: ignored on input for AllocateAnyPages,
// the highest acceptable address for AllocateMaxAddress, the exact start for AllocateAddress.
// MaxAllocateType is the bound, not a request.
enum EFI_ALLOCATE_TYPE : UINT32 { AllocateAnyPages, AllocateMaxAddress, AllocateAddress, MaxAllocateType };

// The values are positional and shared with the firmware, so a new type goes just before
// EfiMaxMemoryType and nothing may be reordered. EfiConventionalMemory must stay 7, and
// EfiMaxMemoryType comes out as 16.
enum EFI_MEMORY_TYPE : UINT32 {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiUnacceptedMemoryType,
  EfiMaxMemoryType
};

// One region of the memory map. Walk the array by the DescriptorSize that GetMemoryMap returns,
// not by sizeof, because firmware may use a larger stride than this struct.
struct EFI_MEMORY_DESCRIPTOR {
  // A plain UINT32 rather than EFI_MEMORY_TYPE, since firmware and loaders may use values outside
  // the enum. Four bytes of padding follow to align PhysicalStart.
  UINT32 Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS VirtualStart;
  // Counted in 4 KiB units whatever the processor's own page size: 3 pages from 0x100000 end just
  // before 0x103000.
  UINT64 NumberOfPages;
  UINT64 Attribute;
};
// 4 bytes of Type, 4 of padding and four 8-byte fields.
static_assert(sizeof(EFI_MEMORY_DESCRIPTOR) == 40);
inline constexpr UINT32 EFI_MEMORY_DESCRIPTOR_VERSION = 1;

// In a memory map these cacheability bits tell what the region supports, not how it is mapped at
// the moment, so several may be set at once.
inline constexpr UINT64 EFI_MEMORY_UC = 0x1;
inline constexpr UINT64 EFI_MEMORY_WC = 0x2;
inline constexpr UINT64 EFI_MEMORY_WT = 0x4;
inline constexpr UINT64 EFI_MEMORY_WB = 0x8;
inline constexpr UINT64 EFI_MEMORY_UCE = 0x10;
inline constexpr UINT64 EFI_MEMORY_WP = 0x1000;
inline constexpr UINT64 EFI_MEMORY_RP = 0x2000;
inline constexpr UINT64 EFI_MEMORY_XP = 0x4000;
inline constexpr UINT64 EFI_MEMORY_NV = 0x8000;
inline constexpr UINT64 EFI_MEMORY_MORE_RELIABLE = 0x10000;
inline constexpr UINT64 EFI_MEMORY_RO = 0x20000;
inline constexpr UINT64 EFI_MEMORY_SP = 0x40000;
inline constexpr UINT64 EFI_MEMORY_CPU_CRYPTO = 0x80000;
// Bit 63 marks a region that the firmware still needs after ExitBootServices. The operating system
// must keep it and give it a VirtualStart if it calls SetVirtualAddressMap.
inline constexpr UINT64 EFI_MEMORY_RUNTIME = 0x8000000000000000ULL;

// Size, mask and shift describe the same page and must change together: the size is 1 << 12 and
// the mask is the size minus 1.
inline constexpr UINTN EFI_PAGE_SIZE = 0x1000;
inline constexpr UINTN EFI_PAGE_MASK = 0xFFF;
inline constexpr UINTN EFI_PAGE_SHIFT = 12;
// Rounds up to whole pages: 0x1000 gives 1, 0x1001 gives 2 and 0 gives 0. Adding the remainder
// after the shift keeps sizes near the top of UINTN from wrapping, as adding the mask first would.
constexpr UINTN EFI_SIZE_TO_PAGES(UINTN Size) {
  return (Size >> EFI_PAGE_SHIFT) + ((Size & EFI_PAGE_MASK) ? 1 : 0);
}
// The shift drops high bits without notice, so a page count from outside needs a range check
// first. A round trip through both helpers gives the rounded size: 0x1001 becomes 2 pages, then
// 0x2000.
constexpr UINTN EFI_PAGES_TO_SIZE(UINTN Pages) {
  return Pages << EFI_PAGE_SHIFT;
}

// Common start of the three service tables. CRC32 covers HeaderSize bytes of the whole table and
// is computed with the CRC32 field itself set to zero, so replacing a service pointer means
// recomputing it.
struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

// Minor must fit in 16 bits or it would spill into the major half. EfiRevision(2, 70) is
// 0x00020046, and such values compare correctly as plain integers.
constexpr UINT32 EfiRevision(UINT32 Major, UINT32 Minor) {
  return (Major << 16) | Minor;
}
inline constexpr UINT32 EFI_2_70_SYSTEM_TABLE_REVISION = EfiRevision(2, 70);
// The boot and runtime services revisions follow this constant, but EFI_SYSTEM_TABLE_REVISION
// names the 2.70 value directly, so moving to another revision means changing both.
inline constexpr UINT32 EFI_SPECIFICATION_VERSION = EFI_2_70_SYSTEM_TABLE_REVISION;
inline constexpr UINT32 EFI_SYSTEM_TABLE_REVISION = EFI_2_70_SYSTEM_TABLE_REVISION;
inline constexpr UINT32 EFI_BOOT_SERVICES_REVISION = EFI_SPECIFICATION_VERSION;
inline constexpr UINT32 EFI_RUNTIME_SERVICES_REVISION = EFI_SPECIFICATION_VERSION;
// The text reads in memory order on a little-endian machine: the lowest byte, 0x49, is the leading
// 'I'.
inline constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ULL;      // "IBI SYST"
inline constexpr UINT64 EFI_BOOT_SERVICES_SIGNATURE = 0x56524553544f4f42ULL;     // "BOOTSERV"
inline constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ULL;  // "RUNTSERV"

// Task priority levels.
inline constexpr EFI_TPL TPL_APPLICATION = 4;
inline constexpr EFI_TPL TPL_CALLBACK = 8;
inline constexpr EFI_TPL TPL_NOTIFY = 16;
// Interrupts are off at this level, so work done here must be short and must not wait for events
// or timers.
inline constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

// Event types.
inline constexpr UINT32 EVT_TIMER = 0x80000000;
inline constexpr UINT32 EVT_RUNTIME = 0x40000000;
inline constexpr UINT32 EVT_NOTIFY_WAIT = 0x00000100;
inline constexpr UINT32 EVT_NOTIFY_SIGNAL = 0x00000200;
// A complete type, not a flag to combine. It contains the EVT_NOTIFY_SIGNAL bit (0x200 plus 1), so
// a bit test for that flag matches it too; compare the full value to tell them apart.
inline constexpr UINT32 EVT_SIGNAL_EXIT_BOOT_SERVICES = 0x00000201;
// Also a complete type: it includes EVT_RUNTIME and EVT_NOTIFY_SIGNAL, with low bits that differ
// from the exit event's.
inline constexpr UINT32 EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE = 0x60000202;

using EFI_EVENT_NOTIFY = VOID(EFIAPI *)(IN EFI_EVENT Event, IN VOID *Context);

// Selects how SetTimer reads TriggerTime, which counts 100 ns units: 10,000,000 is one second.
// TimerPeriodic repeats at that interval, and TimerRelative fires once after it.
enum EFI_TIMER_DELAY : UINT32 { TimerCancel, TimerPeriodic, TimerRelative };

enum EFI_INTERFACE_TYPE : UINT32 { EFI_NATIVE_INTERFACE };

// Decides which optional arguments of LocateHandle matter: none for AllHandles, SearchKey (the
// registration from RegisterProtocolNotify) for ByRegisterNotify, Protocol for ByProtocol.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };

inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL = 0x00000001;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_GET_PROTOCOL = 0x00000002;
// Asks whether the protocol is present without fetching it, which is why Interface is optional in
// OpenProtocol.
inline constexpr UINT32 EFI_OPEN_PROTOCOL_TEST_PROTOCOL = 0x00000004;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER = 0x00000008;
inline constexpr UINT32 EFI_OPEN_PROTOCOL_BY_DRIVER = 0x00000010;
// May be combined with EFI_OPEN_PROTOCOL_BY_DRIVER, giving 0x30. An exclusive open makes the
// firmware try to disconnect drivers that hold the interface.
inline constexpr UINT32 EFI_OPEN_PROTOCOL_EXCLUSIVE = 0x00000020;

// OpenProtocolInformation returns an array of these in pool memory, which the caller releases with
// FreePool.
struct EFI_OPEN_PROTOCOL_INFORMATION_ENTRY {
  EFI_HANDLE AgentHandle;
  EFI_HANDLE ControllerHandle;
  UINT32 Attributes;
  UINT32 OpenCount;
};
static_assert(sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY) == 24);

enum EFI_RESET_TYPE : UINT32 { EfiResetCold, EfiResetWarm, EfiResetShutdown, EfiResetPlatformSpecific };

struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  // In millionths of a part per million, so a clock good to 50 ppm reports 50,000,000.
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};

// The payload starts HeaderSize bytes from the start, not at sizeof, because a capsule type may
// extend the header. CapsuleImageSize includes the header, so the payload length is
// CapsuleImageSize - HeaderSize.
struct EFI_CAPSULE_HEADER {
  EFI_GUID CapsuleGuid;
  UINT32 HeaderSize;
  UINT32 Flags;
  UINT32 CapsuleImageSize;
};

// Variable attributes.
inline constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x00000001;
inline constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
// Must be set together with EFI_VARIABLE_BOOTSERVICE_ACCESS. A persistent variable that the
// operating system can also read therefore carries 0x7.
inline constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;
inline constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x00000008;
inline constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x00000010;
inline constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x00000020;
// An instruction to SetVariable to add to the existing data, not a stored property, so GetVariable
// does not report it.
inline constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x00000040;

struct EFI_SYSTEM_TABLE;

// Boot services.
using EFI_RAISE_TPL = EFI_TPL(EFIAPI *)(IN EFI_TPL NewTpl);
using EFI_RESTORE_TPL = VOID(EFIAPI *)(IN EFI_TPL OldTpl);
using EFI_ALLOCATE_PAGES = EFI_STATUS(EFIAPI *)(IN EFI_ALLOCATE_TYPE Type, IN EFI_MEMORY_TYPE MemoryType,
                                                IN UINTN Pages, IN OUT EFI_PHYSICAL_ADDRESS *Memory);
using EFI_FREE_PAGES = EFI_STATUS(EFIAPI *)(IN EFI_PHYSICAL_ADDRESS Memory, IN UINTN Pages);
using EFI_GET_MEMORY_MAP = EFI_STATUS(EFIAPI *)(IN OUT UINTN *MemoryMapSize, OUT EFI_MEMORY_DESCRIPTOR *MemoryMap,
                                                OUT UINTN *MapKey, OUT UINTN *DescriptorSize,
                                                OUT UINT32 *DescriptorVersion);
using EFI_ALLOCATE_POOL = EFI_STATUS(EFIAPI *)(IN EFI_MEMORY_TYPE PoolType, IN UINTN Size, OUT VOID **Buffer);
using EFI_FREE_POOL = EFI_STATUS(EFIAPI *)(IN VOID *Buffer);
using EFI_CREATE_EVENT = EFI_STATUS(EFIAPI *)(IN UINT32 Type, IN EFI_TPL NotifyTpl,
                                              IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                              IN VOID *NotifyContext OPTIONAL, OUT EFI_EVENT *Event);
using EFI_SET_TIMER = EFI_STATUS(EFIAPI *)(IN EFI_EVENT Event, IN EFI_TIMER_DELAY Type, IN UINT64 TriggerTime);
using EFI_WAIT_FOR_EVENT = EFI_STATUS(EFIAPI *)(IN UINTN NumberOfEvents, IN EFI_EVENT *Event, OUT UINTN *Index);
using EFI_SIGNAL_EVENT = EFI_STATUS(EFIAPI *)(IN EFI_EVENT Event);
using EFI_CLOSE_EVENT = EFI_STATUS(EFIAPI *)(IN EFI_EVENT Event);
using EFI_CHECK_EVENT = EFI_STATUS(EFIAPI *)(IN EFI_EVENT Event);
using EFI_INSTALL_PROTOCOL_INTERFACE = EFI_STATUS(EFIAPI *)(IN OUT EFI_HANDLE *Handle, IN EFI_GUID *Protocol,
                                                            IN EFI_INTERFACE_TYPE InterfaceType, IN VOID *Interface);
using EFI_REINSTALL_PROTOCOL_INTERFACE = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol,
                                                              IN VOID *OldInterface, IN VOID *NewInterface);
using EFI_UNINSTALL_PROTOCOL_INTERFACE = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol,
                                                              IN VOID *Interface);
using EFI_HANDLE_PROTOCOL = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, OUT VOID **Interface);
using EFI_REGISTER_PROTOCOL_NOTIFY = EFI_STATUS(EFIAPI *)(IN EFI_GUID *Protocol, IN EFI_EVENT Event,
                                                          OUT VOID **Registration);
using EFI_LOCATE_HANDLE = EFI_STATUS(EFIAPI *)(IN EFI_LOCATE_SEARCH_TYPE SearchType, IN EFI_GUID *Protocol OPTIONAL,
                                               IN VOID *SearchKey OPTIONAL, IN OUT UINTN *BufferSize,
                                               OUT EFI_HANDLE *Buffer);
using EFI_LOCATE_DEVICE_PATH = EFI_STATUS(EFIAPI *)(IN EFI_GUID *Protocol, IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                                    OUT EFI_HANDLE *Device);
using EFI_INSTALL_CONFIGURATION_TABLE = EFI_STATUS(EFIAPI *)(IN EFI_GUID *Guid, IN VOID *Table);
using EFI_IMAGE_LOAD = EFI_STATUS(EFIAPI *)(IN BOOLEAN BootPolicy, IN EFI_HANDLE ParentImageHandle,
                                            IN EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL,
                                            IN VOID *SourceBuffer OPTIONAL, IN UINTN SourceSize,
                                            OUT EFI_HANDLE *ImageHandle);
using EFI_IMAGE_START = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, OUT UINTN *ExitDataSize,
                                             OUT CHAR16 **ExitData OPTIONAL);
using EFI_EXIT = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, IN EFI_STATUS ExitStatus, IN UINTN ExitDataSize,
                                      IN CHAR16 *ExitData OPTIONAL);
using EFI_IMAGE_UNLOAD = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle);
using EFI_EXIT_BOOT_SERVICES = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, IN UINTN MapKey);
using EFI_GET_NEXT_MONOTONIC_COUNT = EFI_STATUS(EFIAPI *)(OUT UINT64 *Count);
using EFI_STALL = EFI_STATUS(EFIAPI *)(IN UINTN Microseconds);
using EFI_SET_WATCHDOG_TIMER = EFI_STATUS(EFIAPI *)(IN UINTN Timeout, IN UINT64 WatchdogCode, IN UINTN DataSize,
                                                    IN CHAR16 *WatchdogData OPTIONAL);
using EFI_CONNECT_CONTROLLER = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ControllerHandle,
                                                    IN EFI_HANDLE *DriverImageHandle OPTIONAL,
                                                    IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath OPTIONAL,
                                                    IN BOOLEAN Recursive);
using EFI_DISCONNECT_CONTROLLER = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ControllerHandle,
                                                       IN EFI_HANDLE DriverImageHandle OPTIONAL,
                                                       IN EFI_HANDLE ChildHandle OPTIONAL);
using EFI_OPEN_PROTOCOL = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol,
                                               OUT VOID **Interface OPTIONAL, IN EFI_HANDLE AgentHandle,
                                               IN EFI_HANDLE ControllerHandle, IN UINT32 Attributes);
using EFI_CLOSE_PROTOCOL = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN EFI_HANDLE AgentHandle,
                                                IN EFI_HANDLE ControllerHandle);
using EFI_OPEN_PROTOCOL_INFORMATION = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol,
                                                           OUT EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                                           OUT UINTN *EntryCount);
using EFI_PROTOCOLS_PER_HANDLE = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, OUT EFI_GUID ***ProtocolBuffer,
                                                      OUT UINTN *ProtocolBufferCount);
using EFI_LOCATE_HANDLE_BUFFER = EFI_STATUS(EFIAPI *)(IN EFI_LOCATE_SEARCH_TYPE SearchType,
                                                      IN EFI_GUID *Protocol OPTIONAL, IN VOID *SearchKey OPTIONAL,
                                                      OUT UINTN *NoHandles, OUT EFI_HANDLE **Buffer);
using EFI_LOCATE_PROTOCOL = EFI_STATUS(EFIAPI *)(IN EFI_GUID *Protocol, IN VOID *Registration OPTIONAL,
                                                 OUT VOID **Interface);
using EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES = EFI_STATUS(EFIAPI *)(IN OUT EFI_HANDLE *Handle, ...);
using EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE Handle, ...);
using EFI_CALCULATE_CRC32 = EFI_STATUS(EFIAPI *)(IN VOID *Data, IN UINTN DataSize, OUT UINT32 *Crc32);
using EFI_COPY_MEM = VOID(EFIAPI *)(IN VOID *Destination, IN VOID *Source, IN UINTN Length);
using EFI_SET_MEM = VOID(EFIAPI *)(IN VOID *Buffer, IN UINTN Size, IN UINT8 Value);
using EFI_CREATE_EVENT_EX = EFI_STATUS(EFIAPI *)(IN UINT32 Type, IN EFI_TPL NotifyTpl,
                                                 IN EFI_EVENT_NOTIFY NotifyFunction OPTIONAL,
                                                 IN CONST VOID *NotifyContext OPTIONAL,
                                                 IN CONST EFI_GUID *EventGroup OPTIONAL, OUT EFI_EVENT *Event);

// Callers reach each service by its offset, so the order is a binary contract: no member may be
// moved, removed or inserted. The table stops being usable once ExitBootServices succeeds.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Returns the previous level, which must be handed to RestoreTPL; nested pairs unwind in reverse
  // order.
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  EFI_ALLOCATE_PAGES AllocatePages;
  EFI_FREE_PAGES FreePages;
  // Call it with a small buffer to learn the needed size, then allocate with room to spare, since
  // that allocation can itself add descriptors. The MapKey goes to ExitBootServices.
  EFI_GET_MEMORY_MAP GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  EFI_CREATE_EVENT CreateEvent;
  EFI_SET_TIMER SetTimer;
  EFI_WAIT_FOR_EVENT WaitForEvent;
  EFI_SIGNAL_EVENT SignalEvent;
  EFI_CLOSE_EVENT CloseEvent;
  EFI_CHECK_EVENT CheckEvent;
  // A handle variable that holds null asks for a new handle, which is written back through the
  // pointer.
  EFI_INSTALL_PROTOCOL_INTERFACE InstallProtocolInterface;
  EFI_REINSTALL_PROTOCOL_INTERFACE ReinstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // Holds the slot at 0xA0; without it RegisterProtocolNotify and everything after would shift by
  // 8 bytes.
  VOID *Reserved;
  EFI_REGISTER_PROTOCOL_NOTIFY RegisterProtocolNotify;
  EFI_LOCATE_HANDLE LocateHandle;
  // Advances the caller's path pointer to the part that the found device does not match, so pass a
  // copy if the original pointer must later be freed.
  EFI_LOCATE_DEVICE_PATH LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_EXIT Exit;
  EFI_IMAGE_UNLOAD UnloadImage;
  // MapKey must match the current memory map. Any allocation after GetMemoryMap can make it stale,
  // in which case the call fails and the caller fetches the map again and retries.
  EFI_EXIT_BOOT_SERVICES ExitBootServices;
  EFI_GET_NEXT_MONOTONIC_COUNT GetNextMonotonicCount;
  EFI_STALL Stall;
  // Timeout is in seconds, unlike Stall's microseconds, and zero turns the watchdog off.
  EFI_SET_WATCHDOG_TIMER SetWatchdogTimer;
  EFI_CONNECT_CONTROLLER ConnectController;
  EFI_DISCONNECT_CONTROLLER DisconnectController;
  EFI_OPEN_PROTOCOL OpenProtocol;
  EFI_CLOSE_PROTOCOL CloseProtocol;
  EFI_OPEN_PROTOCOL_INFORMATION OpenProtocolInformation;
  EFI_PROTOCOLS_PER_HANDLE ProtocolsPerHandle;
  // Allocates the handle array from pool, so the caller owes a FreePool, whereas LocateHandle
  // fills a buffer that the caller supplies.
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  // The variable arguments are pairs of GUID pointer and interface ended by a null pointer. The
  // compiler cannot check them, so a missing terminator makes the firmware read past the list.
  EFI_INSTALL_MULTIPLE_PROTOCOL_INTERFACES InstallMultipleProtocolInterfaces;
  EFI_UNINSTALL_MULTIPLE_PROTOCOL_INTERFACES UninstallMultipleProtocolInterfaces;
  EFI_CALCULATE_CRC32 CalculateCrc32;
  EFI_COPY_MEM CopyMem;
  // Size comes before the fill value, the reverse of the C memset order.
  EFI_SET_MEM SetMem;
  EFI_CREATE_EVENT_EX CreateEventEx;
};
// The checks pin slots spread through the table, so a lost or extra member fails the build near
// its place. The first service follows the 24-byte header, and AllocatePool, five pointers later,
// is at 0x18 + 5 * 8 = 0x40.
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, RaiseTPL) == 0x18);
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, AllocatePool) == 0x40);
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, InstallProtocolInterface) == 0x80);
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, LoadImage) == 0xC8);
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, OpenProtocol) == 0x118);
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, LocateProtocol) == 0x140);
static_assert(OFFSET_OF(EFI_BOOT_SERVICES, CreateEventEx) == 0x170);
// 24 bytes of header plus 44 pointers of 8 bytes: 24 + 352 = 376.
static_assert(sizeof(EFI_BOOT_SERVICES) == 0x178);

// Runtime services.
using EFI_GET_TIME = EFI_STATUS(EFIAPI *)(OUT EFI_TIME *Time, OUT EFI_TIME_CAPABILITIES *Capabilities OPTIONAL);
using EFI_SET_TIME = EFI_STATUS(EFIAPI *)(IN EFI_TIME *Time);
using EFI_GET_WAKEUP_TIME = EFI_STATUS(EFIAPI *)(OUT BOOLEAN *Enabled, OUT BOOLEAN *Pending, OUT EFI_TIME *Time);
using EFI_SET_WAKEUP_TIME = EFI_STATUS(EFIAPI *)(IN BOOLEAN Enable, IN EFI_TIME *Time OPTIONAL);
using EFI_SET_VIRTUAL_ADDRESS_MAP = EFI_STATUS(EFIAPI *)(IN UINTN MemoryMapSize, IN UINTN DescriptorSize,
                                                         IN UINT32 DescriptorVersion,
                                                         IN EFI_MEMORY_DESCRIPTOR *VirtualMap);
using EFI_CONVERT_POINTER = EFI_STATUS(EFIAPI *)(IN UINTN DebugDisposition, IN OUT VOID **Address);
using EFI_GET_VARIABLE = EFI_STATUS(EFIAPI *)(IN CHAR16 *VariableName, IN EFI_GUID *VendorGuid,
                                              OUT UINT32 *Attributes OPTIONAL, IN OUT UINTN *DataSize,
                                              OUT VOID *Data OPTIONAL);
using EFI_GET_NEXT_VARIABLE_NAME = EFI_STATUS(EFIAPI *)(IN OUT UINTN *VariableNameSize, IN OUT CHAR16 *VariableName,
                                                        IN OUT EFI_GUID *VendorGuid);
using EFI_SET_VARIABLE = EFI_STATUS(EFIAPI *)(IN CHAR16 *VariableName, IN EFI_GUID *VendorGuid, IN UINT32 Attributes,
                                              IN UINTN DataSize, IN VOID *Data);
using EFI_GET_NEXT_HIGH_MONO_COUNT = EFI_STATUS(EFIAPI *)(OUT UINT32 *HighCount);
using EFI_RESET_SYSTEM = VOID(EFIAPI *)(IN EFI_RESET_TYPE ResetType, IN EFI_STATUS ResetStatus, IN UINTN DataSize,
                                        IN VOID *ResetData OPTIONAL);
using EFI_UPDATE_CAPSULE = EFI_STATUS(EFIAPI *)(IN EFI_CAPSULE_HEADER **CapsuleHeaderArray, IN UINTN CapsuleCount,
                                                IN EFI_PHYSICAL_ADDRESS ScatterGatherList OPTIONAL);
using EFI_QUERY_CAPSULE_CAPABILITIES = EFI_STATUS(EFIAPI *)(IN EFI_CAPSULE_HEADER **CapsuleHeaderArray,
                                                            IN UINTN CapsuleCount, OUT UINT64 *MaximumCapsuleSize,
                                                            OUT EFI_RESET_TYPE *ResetType);
using EFI_QUERY_VARIABLE_INFO = EFI_STATUS(EFIAPI *)(IN UINT32 Attributes, OUT UINT64 *MaximumVariableStorageSize,
                                                     OUT UINT64 *RemainingVariableStorageSize,
                                                     OUT UINT64 *MaximumVariableSize);

// Has the same fixed-order rule as the boot services, but stays callable after ExitBootServices.
struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_GET_TIME GetTime;
  EFI_SET_TIME SetTime;
  EFI_GET_WAKEUP_TIME GetWakeupTime;
  EFI_SET_WAKEUP_TIME SetWakeupTime;
  EFI_SET_VIRTUAL_ADDRESS_MAP SetVirtualAddressMap;
  // Meant for use inside a notification for the virtual address change, when runtime drivers
  // switch their stored pointers to the new mapping.
  EFI_CONVERT_POINTER ConvertPointer;
  EFI_GET_VARIABLE GetVariable;
  // Start with an empty name, then pass back the name and GUID from the previous call. Both
  // identify the position, so changing either between calls breaks the enumeration.
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  // A DataSize of zero deletes the variable, unless EFI_VARIABLE_APPEND_WRITE is set.
  EFI_SET_VARIABLE SetVariable;
  EFI_GET_NEXT_HIGH_MONO_COUNT GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM ResetSystem;
  EFI_UPDATE_CAPSULE UpdateCapsule;
  EFI_QUERY_CAPSULE_CAPABILITIES QueryCapsuleCapabilities;
  EFI_QUERY_VARIABLE_INFO QueryVariableInfo;
};
static_assert(OFFSET_OF(EFI_RUNTIME_SERVICES, GetVariable) == 0x48);
static_assert(OFFSET_OF(EFI_RUNTIME_SERVICES, ResetSystem) == 0x68);
// 24 + 14 * 8 = 136 bytes.
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x88);

// VendorGuid tells what VendorTable points to, so match the GUID before casting the pointer.
struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID *VendorTable;
};
static_assert(sizeof(EFI_CONFIGURATION_TABLE) == 24);

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  // Followed by 4 bytes of padding, which puts ConsoleInHandle at 0x28 rather than 0x24.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  // Firmware clears this and the console fields when ExitBootServices succeeds, so code that runs
  // later must not rely on them.
  EFI_BOOT_SERVICES *BootServices;
  UINTN NumberOfTableEntries;
  // Has no end marker: read NumberOfTableEntries entries, and reread both fields after
  // InstallConfigurationTable, which may replace the array.
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
};
static_assert(OFFSET_OF(EFI_SYSTEM_TABLE, ConsoleInHandle) == 0x28);
static_assert(OFFSET_OF(EFI_SYSTEM_TABLE, ConOut) == 0x40);
static_assert(OFFSET_OF(EFI_SYSTEM_TABLE, BootServices) == 0x60);
static_assert(sizeof(EFI_SYSTEM_TABLE) == 0x78);

// The entry point of every image.
using EFI_IMAGE_ENTRY_POINT = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The GUIDs are not const because the service signatures take a plain EFI_GUID pointer. Being
// inline, each is one object shared by the whole image, and constinit guarantees that no start-up
// code has to fill it in. This one is passed to CreateEventEx as EventGroup.
inline constinit EFI_GUID gEfiEventExitBootServicesGuid = {
    0x27abf055, 0xb1b8, 0x4c26, {0x80, 0x48, 0x74, 0x8f, 0x37, 0xba, 0xa2, 0xdf}};
inline constinit EFI_GUID gEfiEventVirtualAddressChangeGuid = {
    0x13fa7698, 0xc831, 0x49c7, {0x87, 0xea, 0x8f, 0x43, 0xfc, 0xc2, 0x51, 0x96}};
// The vendor GUID under which the specification's own variables live, such as BootOrder, Boot####
// and OsIndications.
inline constinit EFI_GUID gEfiGlobalVariableGuid = {
    0x8BE4DF61, 0x93CA, 0x11d2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
// Bit of the OsIndications and OsIndicationsSupported variables: start the firmware's setup at the next boot.
inline constexpr UINT64 EFI_OS_INDICATIONS_BOOT_TO_FW_UI = 0x0000000000000001;
