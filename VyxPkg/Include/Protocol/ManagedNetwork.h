// EFI_MANAGED_NETWORK_PROTOCOL and its service binding: frames of one EtherType shared among many users of a NIC.
#pragma once

#include "Protocol/ServiceBinding.h"
#include "Protocol/SimpleNetwork.h"

// Lets several drivers send and receive on one network card, each through a child instance made by
// the service binding. A child is given its filters with Configure; after that Transmit and
// Receive queue a token and return, and the token's event is signalled once Status holds the
// result. Poll drives the card between events, and Cancel ends tokens that still wait. A received
// frame is lent to its user until the user signals the recycle event.
struct EFI_MANAGED_NETWORK_PROTOCOL;

struct EFI_MANAGED_NETWORK_CONFIG_DATA {
  // A received frame that waits in the queue longer than this is dropped; zero means no limit.
  UINT32 ReceivedQueueTimeoutValue;
  UINT32 TransmitQueueTimeoutValue;
  // The EtherType to accept, in host byte order; zero accepts frames of any type.
  UINT16 ProtocolTypeFilter;
  BOOLEAN EnableUnicastReceive;
  BOOLEAN EnableMulticastReceive;
  BOOLEAN EnableBroadcastReceive;
  BOOLEAN EnablePromiscuousReceive;
  BOOLEAN FlushQueuesOnReset;
  BOOLEAN EnableReceiveTimestamps;
  BOOLEAN DisableBackgroundPolling;
};
// Two UINT32, one UINT16 and seven BOOLEANs make 17 bytes, rounded up to 20 by the 4-byte
// alignment.
static_assert(sizeof(EFI_MANAGED_NETWORK_CONFIG_DATA) == 20);

struct EFI_MANAGED_NETWORK_RECEIVE_DATA {
  EFI_TIME Timestamp;
  // Signalled by the receiver when it has finished with the frame. The pointers below must not be
  // used after that, as the buffer may then be reused.
  EFI_EVENT RecycleEvent;
  UINT32 PacketLength;
  UINT32 HeaderLength;
  UINT32 AddressLength;
  UINT32 DataLength;
  BOOLEAN BroadcastFlag;
  BOOLEAN MulticastFlag;
  BOOLEAN PromiscuousFlag;
  UINT16 ProtocolType;
  VOID *DestinationAddress;
  VOID *SourceAddress;
  VOID *MediaHeader;
  VOID *PacketData;
};

struct EFI_MANAGED_NETWORK_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};

struct EFI_MANAGED_NETWORK_TRANSMIT_DATA {
  // NULL when the first fragment already holds the media header; otherwise the header is built
  // from these addresses and ProtocolType, and HeaderLength must be 0.
  EFI_MAC_ADDRESS *DestinationAddress;
  EFI_MAC_ADDRESS *SourceAddress;
  UINT16 ProtocolType;
  // DataLength plus HeaderLength must equal the sum of the fragment lengths: a ready 14-byte
  // header with 100 bytes of data needs fragments of 114 bytes in total.
  UINT32 DataLength;
  UINT16 HeaderLength;
  UINT16 FragmentCount;
  // The first of FragmentCount entries, so a longer table needs a larger allocation: three
  // fragments take 32 + 3 * 16 = 80 bytes, not the 48 of sizeof.
  EFI_MANAGED_NETWORK_FRAGMENT_DATA FragmentTable[1];
};

struct EFI_MANAGED_NETWORK_COMPLETION_TOKEN {
  EFI_EVENT Event;
  EFI_STATUS Status;
  // The call decides which member is read: RxData for Receive, where it is filled in on
  // completion, and TxData for Transmit, where the caller supplies it.
  union {
    EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData;
    EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData;
  } Packet;
};

using EFI_MANAGED_NETWORK_GET_MODE_DATA = EFI_STATUS(EFIAPI *)(
    IN EFI_MANAGED_NETWORK_PROTOCOL *This, OUT EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData OPTIONAL,
    OUT EFI_SIMPLE_NETWORK_MODE *SnpModeData OPTIONAL);
using EFI_MANAGED_NETWORK_CONFIGURE = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This,
                                                           IN EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData OPTIONAL);
using EFI_MANAGED_NETWORK_MCAST_IP_TO_MAC = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This,
                                                                 IN BOOLEAN Ipv6Flag, IN EFI_IP_ADDRESS *IpAddress,
                                                                 OUT EFI_MAC_ADDRESS *MacAddress);
using EFI_MANAGED_NETWORK_GROUPS = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This, IN BOOLEAN JoinFlag,
                                                        IN EFI_MAC_ADDRESS *MacAddress OPTIONAL);
using EFI_MANAGED_NETWORK_TRANSMIT = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This,
                                                          IN EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token);
using EFI_MANAGED_NETWORK_RECEIVE = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This,
                                                         IN EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token);
using EFI_MANAGED_NETWORK_CANCEL = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This,
                                                        IN EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token OPTIONAL);
using EFI_MANAGED_NETWORK_POLL = EFI_STATUS(EFIAPI *)(IN EFI_MANAGED_NETWORK_PROTOCOL *This);

struct EFI_MANAGED_NETWORK_PROTOCOL {
  EFI_MANAGED_NETWORK_GET_MODE_DATA GetModeData;
  EFI_MANAGED_NETWORK_CONFIGURE Configure;
  EFI_MANAGED_NETWORK_MCAST_IP_TO_MAC McastIpToMac;
  EFI_MANAGED_NETWORK_GROUPS Groups;
  EFI_MANAGED_NETWORK_TRANSMIT Transmit;
  EFI_MANAGED_NETWORK_RECEIVE Receive;
  EFI_MANAGED_NETWORK_CANCEL Cancel;
  EFI_MANAGED_NETWORK_POLL Poll;
};

inline constinit EFI_GUID gEfiManagedNetworkServiceBindingProtocolGuid = {
    0xf36ff770, 0xa7e1, 0x42cf, {0x9e, 0xd2, 0x56, 0xf0, 0xf2, 0x71, 0xf4, 0x4c}};
inline constinit EFI_GUID gEfiManagedNetworkProtocolGuid = {
    0x7ab33a91, 0xace5, 0x4326, {0xb5, 0x72, 0xe7, 0xee, 0x33, 0xd3, 0x9f, 0x16}};
