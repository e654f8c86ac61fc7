// EFI_IP4_CONFIG2_PROTOCOL: a controller's IPv4 configuration (policy, address, gateways, DNS servers).
#pragma once

#include "Protocol/Ip4.h"

// Reads and changes a network interface's IPv4 setup through SetData and GetData, which pass an
// untyped buffer whose record is picked by the data type value. The policy decides whether the
// address settings come from the caller or from DHCP, so a caller sets the static policy before it
// writes a manual address. A setting may take effect after SetData has returned, and an event
// registered for that data type tells when it changed.
struct EFI_IP4_CONFIG2_PROTOCOL;

enum EFI_IP4_CONFIG2_DATA_TYPE : UINT32 {
  Ip4Config2DataTypeInterfaceInfo = 0,
  Ip4Config2DataTypePolicy = 1,
  Ip4Config2DataTypeManualAddress = 2,
  Ip4Config2DataTypeGateway = 3,
  Ip4Config2DataTypeDnsServer = 4,
  Ip4Config2DataTypeMaximum = 5,
};

inline constexpr UINTN EFI_IP4_CONFIG2_INTERFACE_INFO_NAME_SIZE = 32;

struct EFI_IP4_CONFIG2_INTERFACE_INFO {
  CHAR16 Name[EFI_IP4_CONFIG2_INTERFACE_INFO_NAME_SIZE];
  UINT8 IfType;
  UINT32 HwAddressSize;
  EFI_MAC_ADDRESS HwAddress;
  EFI_IPv4_ADDRESS StationAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  // A count of routes, not of bytes; with zero there is no table to read through RouteTable.
  UINT32 RouteTableSize;
  EFI_IP4_ROUTE_TABLE *RouteTable;
};
// The name takes 64 bytes, IfType and its padding 4, HwAddressSize 4, the MAC address 32, the two
// IPv4 addresses 8, RouteTableSize and its padding 8, and the pointer 8, which makes 128.
static_assert(sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO) == 128);

enum EFI_IP4_CONFIG2_POLICY : UINT32 {
  Ip4Config2PolicyStatic = 0,
  Ip4Config2PolicyDhcp = 1,
  Ip4Config2PolicyMax = 2,
};

struct EFI_IP4_CONFIG2_MANUAL_ADDRESS {
  EFI_IPv4_ADDRESS Address;
  EFI_IPv4_ADDRESS SubnetMask;
};

using EFI_IP4_CONFIG2_SET_DATA = EFI_STATUS(EFIAPI *)(IN EFI_IP4_CONFIG2_PROTOCOL *This,
                                                      IN EFI_IP4_CONFIG2_DATA_TYPE DataType, IN UINTN DataSize,
                                                      IN VOID *Data);
using EFI_IP4_CONFIG2_GET_DATA = EFI_STATUS(EFIAPI *)(IN EFI_IP4_CONFIG2_PROTOCOL *This,
                                                      IN EFI_IP4_CONFIG2_DATA_TYPE DataType, IN OUT UINTN *DataSize,
                                                      IN VOID *Data OPTIONAL);
using EFI_IP4_CONFIG2_REGISTER_NOTIFY = EFI_STATUS(EFIAPI *)(IN EFI_IP4_CONFIG2_PROTOCOL *This,
                                                             IN EFI_IP4_CONFIG2_DATA_TYPE DataType, IN EFI_EVENT Event);
using EFI_IP4_CONFIG2_UNREGISTER_NOTIFY = EFI_STATUS(EFIAPI *)(IN EFI_IP4_CONFIG2_PROTOCOL *This,
                                                               IN EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                                               IN EFI_EVENT Event);

struct EFI_IP4_CONFIG2_PROTOCOL {
  EFI_IP4_CONFIG2_SET_DATA SetData;
  EFI_IP4_CONFIG2_GET_DATA GetData;
  EFI_IP4_CONFIG2_REGISTER_NOTIFY RegisterDataNotify;
  EFI_IP4_CONFIG2_UNREGISTER_NOTIFY UnregisterDataNotify;
};

inline constinit EFI_GUID gEfiIp4Config2ProtocolGuid = {
    0x5b446ed1, 0xe30b, 0x4faa, {0x87, 0x1a, 0x36, 0x54, 0xec, 0xa3, 0x60, 0x80}};
