// EFI_ARP_PROTOCOL and its service binding: resolving protocol addresses to hardware addresses.
#pragma once

#include "Protocol/ServiceBinding.h"

// Binds callers to a driver that keeps a cache of protocol-to-hardware address pairs. A child made
// through the service binding GUID carries the EFI_ARP_PROTOCOL instance, which is set up with
// Configure before addresses are added, looked up or requested. Request may finish later through
// an event, and Cancel names the same address and event to withdraw it. Function pointers are
// called by position, so their order is part of the binary interface.
struct EFI_ARP_PROTOCOL;

struct EFI_ARP_CONFIG_DATA {
  UINT16 SwAddressType;
  UINT8 SwAddressLength;
  // Points to SwAddressLength bytes, for example 4 for an IPv4 address, so the pointer and the
  // length must agree.
  VOID *StationAddress;
  UINT32 EntryTimeOut;
  UINT32 RetryCount;
  UINT32 RetryTimeOut;
};

// One cache entry as Find returns it; the hardware and then the protocol address follow the header.
struct EFI_ARP_FIND_DATA {
  // The header alone is 12 bytes. With a 6-byte hardware address and a 4-byte protocol address the
  // contents take 12 + 6 + 4 = 22, so sizeof cannot be used to step through the entries.
  UINT32 Size;
  BOOLEAN DenyFlag;
  BOOLEAN StaticFlag;
  UINT16 HwAddressType;
  UINT16 SwAddressType;
  UINT8 HwAddressLength;
  UINT8 SwAddressLength;
};
static_assert(sizeof(EFI_ARP_FIND_DATA) == 12);

using EFI_ARP_CONFIGURE = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This, IN EFI_ARP_CONFIG_DATA *ConfigData OPTIONAL);
using EFI_ARP_ADD = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This, IN BOOLEAN DenyFlag,
                                         IN VOID *TargetSwAddress OPTIONAL, IN VOID *TargetHwAddress OPTIONAL,
                                         IN UINT32 TimeoutValue, IN BOOLEAN Overwrite);
using EFI_ARP_FIND = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This, IN BOOLEAN BySwAddress,
                                          IN VOID *AddressBuffer OPTIONAL, OUT UINT32 *EntryLength OPTIONAL,
                                          OUT UINT32 *EntryCount OPTIONAL, OUT EFI_ARP_FIND_DATA **Entries OPTIONAL,
                                          IN BOOLEAN Refresh);
using EFI_ARP_DELETE = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This, IN BOOLEAN BySwAddress,
                                            IN VOID *AddressBuffer OPTIONAL);
using EFI_ARP_FLUSH = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This);
using EFI_ARP_REQUEST = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This, IN VOID *TargetSwAddress OPTIONAL,
                                             IN EFI_EVENT ResolvedEvent OPTIONAL, OUT VOID *TargetHwAddress);
using EFI_ARP_CANCEL = EFI_STATUS(EFIAPI *)(IN EFI_ARP_PROTOCOL *This, IN VOID *TargetSwAddress OPTIONAL,
                                            IN EFI_EVENT ResolvedEvent OPTIONAL);

struct EFI_ARP_PROTOCOL {
  EFI_ARP_CONFIGURE Configure;
  EFI_ARP_ADD Add;
  EFI_ARP_FIND Find;
  EFI_ARP_DELETE Delete;
  EFI_ARP_FLUSH Flush;
  EFI_ARP_REQUEST Request;
  EFI_ARP_CANCEL Cancel;
};

// Finds the service that creates and destroys children; the GUID below it opens the ARP instance
// on such a child.
inline constinit EFI_GUID gEfiArpServiceBindingProtocolGuid = {
    0xf44c00ee, 0x1f2c, 0x4a00, {0xaa, 0x09, 0x1c, 0x9f, 0x3e, 0x08, 0x00, 0xa3}};
inline constinit EFI_GUID gEfiArpProtocolGuid = {
    0xf4b427bb, 0xba21, 0x4f16, {0xbc, 0x4e, 0x43, 0xe4, 0x16, 0xab, 0x61, 0x9c}};
