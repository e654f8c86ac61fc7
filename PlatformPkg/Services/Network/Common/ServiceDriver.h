// The frame of a network service driver: installing its binding and names on its image, and an unload that
// refuses while any controller keeps it.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/ComponentName2.h>
#include <Protocol/DriverBinding.h>
#include <Protocol/ServiceBinding.h>

struct SERVICE_DRIVER {
  EFI_DRIVER_BINDING_PROTOCOL *Binding;
  EFI_COMPONENT_NAME2_PROTOCOL *Names;
  CONST CHAR16 *DriverName;
};

// Sets up the boot services table, installs the binding and names on the image and makes the image
// unloadable with Unload (which calls ServiceDriverUnload).
EFI_STATUS ServiceDriverInstall(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable, IN SERVICE_DRIVER *Driver,
                                IN EFI_IMAGE_UNLOAD Unload);
// Disconnects the driver from every controller; when one will not let go the driver stays, and the
// failure is returned, since unloading code still in use would leave calls into freed memory.
EFI_STATUS ServiceDriverUnload(IN EFI_HANDLE ImageHandle, IN SERVICE_DRIVER *Driver);
// The names' GetDriverName for English; GetControllerName reports nothing.
EFI_STATUS ServiceDriverName(IN SERVICE_DRIVER *Driver, IN CHAR8 *Language, OUT CHAR16 **Name);

// The controller for which Image holds Protocol on Handle BY_DRIVER (a service's Stop may be called with
// the handle of a child it made on another service); Handle itself when it holds none there.
EFI_HANDLE ServiceControllerOf(IN EFI_HANDLE Handle, IN EFI_GUID *Protocol, IN EFI_HANDLE Image);

// A Stop's part for the children it names: each destroyed through Binding, a handle that is not a child of
// Binding passed over; the last other failure is returned.
EFI_STATUS ServiceDestroyChildren(IN EFI_SERVICE_BINDING_PROTOCOL *Binding, IN UINTN Count, IN EFI_HANDLE *Children);

// Raises to a level for a scope.
class TplGuard {
 public:
  explicit TplGuard(EFI_TPL Level);
  ~TplGuard();
  TplGuard(const TplGuard &) = delete;
  TplGuard &operator=(const TplGuard &) = delete;

 private:
  EFI_TPL Saved_;
};

// The record whose member Link is at Entry.
template <typename Record>
Record *RecordOf(EFI_LIST_ENTRY *Entry) {
  return reinterpret_cast<Record *>(reinterpret_cast<UINT8 *>(Entry) - OFFSET_OF(Record, Link));
}

// Walks a list whose current entry may be removed on the way.
#define FOR_EACH_LINK_SAFE(Entry, Next, Head)                                                    \
  for (EFI_LIST_ENTRY *Entry = (Head)->ForwardLink, *Next = Entry->ForwardLink; Entry != (Head); \
       Entry = Next, Next = Entry->ForwardLink)

// Network byte order.
inline UINT16 NetRead16(CONST UINT8 *Bytes) {
  return static_cast<UINT16>(Bytes[0] << 8 | Bytes[1]);
}
inline UINT32 NetRead32(CONST UINT8 *Bytes) {
  return static_cast<UINT32>(Bytes[0]) << 24 | static_cast<UINT32>(Bytes[1]) << 16 |
         static_cast<UINT32>(Bytes[2]) << 8 | Bytes[3];
}
inline VOID NetWrite16(UINT8 *Bytes, UINT16 Value) {
  Bytes[0] = static_cast<UINT8>(Value >> 8);
  Bytes[1] = static_cast<UINT8>(Value);
}
inline VOID NetWrite32(UINT8 *Bytes, UINT32 Value) {
  NetWrite16(Bytes, static_cast<UINT16>(Value >> 16));
  NetWrite16(Bytes + 2, static_cast<UINT16>(Value));
}

// Ethernet.
inline constexpr UINT32 ETHER_ADDRESS_SIZE = 6;
inline constexpr UINT32 ETHER_HEADER_SIZE = 14;
inline constexpr UINT32 VLAN_TAG_SIZE = 4;
inline constexpr UINT16 ETHER_TYPE_IP4 = 0x0800;
inline constexpr UINT16 ETHER_TYPE_ARP = 0x0806;
inline constexpr UINT16 ETHER_TYPE_VLAN = 0x8100;
inline constexpr UINT16 VLAN_ID_MAX = 4094;
