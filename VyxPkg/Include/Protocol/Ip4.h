// EFI_IP4_PROTOCOL and its service binding: IPv4 datagrams for the users of a network controller.
#pragma once

#include "Protocol/ManagedNetwork.h"
#include "Protocol/ServiceBinding.h"

// Sends and receives IPv4 packets asynchronously through child instances. A user creates a child
// with the service binding, opens the IPv4 protocol on it, and calls Configure before Transmit or
// Receive. Both of these queue a completion token and return; the result arrives later, when the
// token's event is signalled. The token and the buffers it names must therefore stay valid until
// then. Poll helps packets move along when the caller is waiting in a loop.
struct EFI_IP4_PROTOCOL;

struct EFI_IP4_ADDRESS_PAIR {
  EFI_HANDLE InstanceHandle;
  EFI_IPv4_ADDRESS Ip4Address;
  EFI_IPv4_ADDRESS SubnetMask;
};

struct EFI_IP4_CONFIG_DATA {
  UINT8 DefaultProtocol;
  BOOLEAN AcceptAnyProtocol;
  BOOLEAN AcceptIcmpErrors;
  BOOLEAN AcceptBroadcast;
  BOOLEAN AcceptPromiscuous;
  // When TRUE, the address and mask below are not used; the instance takes the interface's default
  // address, which may not be ready yet.
  BOOLEAN UseDefaultAddress;
  EFI_IPv4_ADDRESS StationAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT8 TypeOfService;
  UINT8 TimeToLive;
  BOOLEAN DoNotFragment;
  BOOLEAN RawData;
  // Both timeouts are in microseconds.
  UINT32 ReceiveTimeout;
  UINT32 TransmitTimeout;
};
// Six flag bytes, two 4-byte addresses, four single bytes and two 4-byte timeouts make 26; padding
// brings it to 28.
static_assert(sizeof(EFI_IP4_CONFIG_DATA) == 28);

struct EFI_IP4_ROUTE_TABLE {
  EFI_IPv4_ADDRESS SubnetAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  EFI_IPv4_ADDRESS GatewayAddress;
};

struct EFI_IP4_ICMP_TYPE {
  UINT8 Type;
  UINT8 Code;
};

struct EFI_IP4_MODE_DATA {
  BOOLEAN IsStarted;
  UINT32 MaxPacketSize;
  EFI_IP4_CONFIG_DATA ConfigData;
  BOOLEAN IsConfigured;
  UINT32 GroupCount;
  EFI_IPv4_ADDRESS *GroupTable;
  UINT32 RouteCount;
  EFI_IP4_ROUTE_TABLE *RouteTable;
  UINT32 IcmpTypeCount;
  EFI_IP4_ICMP_TYPE *IcmpTypeList;
};

#pragma pack(push, 1)
struct EFI_IP4_HEADER {
  // Counted in 4-byte words and held in the low half of the first byte: 0x45 means version 4 and 5
  // * 4 = 20 header bytes, so no options.
  UINT8 HeaderLength : 4;
  UINT8 Version : 4;
  UINT8 TypeOfService;
  UINT16 TotalLength;
  UINT16 Identification;
  // Three flag bits above a 13-bit offset in 8-byte units: as a number, 0x20B9 is "more fragments"
  // at offset 185 * 8 = 1480.
  UINT16 Fragmentation;
  UINT8 TimeToLive;
  UINT8 Protocol;
  UINT16 Checksum;
  EFI_IPv4_ADDRESS SourceAddress;
  EFI_IPv4_ADDRESS DestinationAddress;
};
#pragma pack(pop)
static_assert(sizeof(EFI_IP4_HEADER) == 20);

struct EFI_IP4_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};

// The fragment tables of the receive and transmit records run on past their ends.
struct EFI_IP4_RECEIVE_DATA {
  EFI_TIME TimeStamp;
  // The receiver signals this event when done with the packet, which hands the buffers back to the
  // driver; they must not be touched afterwards.
  EFI_EVENT RecycleSignal;
  UINT32 HeaderLength;
  EFI_IP4_HEADER *Header;
  UINT32 OptionsLength;
  VOID *Options;
  UINT32 DataLength;
  UINT32 FragmentCount;
  EFI_IP4_FRAGMENT_DATA FragmentTable[1];
};

struct EFI_IP4_OVERRIDE_DATA {
  EFI_IPv4_ADDRESS SourceAddress;
  EFI_IPv4_ADDRESS GatewayAddress;
  UINT8 Protocol;
  UINT8 TypeOfService;
  UINT8 TimeToLive;
  BOOLEAN DoNotFragment;
};

struct EFI_IP4_TRANSMIT_DATA {
  EFI_IPv4_ADDRESS DestinationAddress;
  EFI_IP4_OVERRIDE_DATA *OverrideData;
  UINT32 OptionsLength;
  VOID *OptionsBuffer;
  UINT32 TotalDataLength;
  UINT32 FragmentCount;
  // One entry is already counted in the structure's size, so three fragments need room for two
  // more.
  EFI_IP4_FRAGMENT_DATA FragmentTable[1];
};

struct EFI_IP4_COMPLETION_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
  // The call decides which member applies: Receive fills in RxData, Transmit reads TxData.
  union {
    EFI_IP4_RECEIVE_DATA *RxData;
    EFI_IP4_TRANSMIT_DATA *TxData;
  } Packet;
};

using EFI_IP4_GET_MODE_DATA = EFI_STATUS(EFIAPI *)(IN CONST EFI_IP4_PROTOCOL *This,
                                                   OUT EFI_IP4_MODE_DATA *Ip4ModeData OPTIONAL,
                                                   OUT EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData OPTIONAL,
                                                   OUT EFI_SIMPLE_NETWORK_MODE *SnpModeData OPTIONAL);
using EFI_IP4_CONFIGURE = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This,
                                               IN EFI_IP4_CONFIG_DATA *IpConfigData OPTIONAL);
using EFI_IP4_GROUPS = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This, IN BOOLEAN JoinFlag,
                                            IN EFI_IPv4_ADDRESS *GroupAddress OPTIONAL);
using EFI_IP4_ROUTES = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This, IN BOOLEAN DeleteRoute,
                                            IN EFI_IPv4_ADDRESS *SubnetAddress, IN EFI_IPv4_ADDRESS *SubnetMask,
                                            IN EFI_IPv4_ADDRESS *GatewayAddress);
using EFI_IP4_TRANSMIT = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This, IN EFI_IP4_COMPLETION_TOKEN *Token);
using EFI_IP4_RECEIVE = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This, IN EFI_IP4_COMPLETION_TOKEN *Token);
using EFI_IP4_CANCEL = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This, IN EFI_IP4_COMPLETION_TOKEN *Token OPTIONAL);
using EFI_IP4_POLL = EFI_STATUS(EFIAPI *)(IN EFI_IP4_PROTOCOL *This);

struct EFI_IP4_PROTOCOL {
  EFI_IP4_GET_MODE_DATA GetModeData;
  // A NULL configuration resets the instance.
  EFI_IP4_CONFIGURE Configure;
  EFI_IP4_GROUPS Groups;
  EFI_IP4_ROUTES Routes;
  EFI_IP4_TRANSMIT Transmit;
  EFI_IP4_RECEIVE Receive;
  // A NULL token cancels all pending tokens of this instance.
  EFI_IP4_CANCEL Cancel;
  EFI_IP4_POLL Poll;
};

// Found on the network controller's handle; the protocol below is found on the child it creates.
inline constinit EFI_GUID gEfiIp4ServiceBindingProtocolGuid = {
    0xc51711e7, 0xb4bf, 0x404a, {0xbf, 0xb8, 0x0a, 0x04, 0x8e, 0xf1, 0xff, 0xe4}};
inline constinit EFI_GUID gEfiIp4ProtocolGuid = {
    0x41d94cd2, 0x35b6, 0x455a, {0x82, 0x58, 0xd4, 0xe5, 0x13, 0x34, 0xaa, 0xdd}};
