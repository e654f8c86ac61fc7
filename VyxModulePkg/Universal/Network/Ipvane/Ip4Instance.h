// The children of the service: each an EFI_IP4_PROTOCOL with its configuration, interface, route table,
// token maps and the packets received for it.
#pragma once

#include <Library/DebugLib.h>
#include <Library/TplLockLib.h>
#include <Protocol/Ip4.h>

#include "Ip4Service.h"

inline constexpr UINT32 IP4_PROTOCOL_SIGNATURE = NetSignature('I', 'P', '4', 'P');
enum : INTN { IP4_STATE_UNCONFIGED = 0, IP4_STATE_CONFIGED = 1 };
inline constexpr UINT32 IP4_RXDATA_WRAP_SIGNATURE = NetSignature('I', 'P', 'R', 'W');

struct IP4_PROTOCOL_INSTANCE {
  UINT32 Signature;
  EFI_IP4_PROTOCOL Ip4Proto;
  EFI_HANDLE Handle;
  INTN State;
  BOOLEAN InDestroy;
  IP4_SERVICE_DATA *Service;
  EFI_LIST_ENTRY Link;  // in the service's children
  NET_KEY_MAP RxTokens;
  NET_KEY_MAP TxTokens;  // token -> IP4_TXTOKEN_WRAP
  EFI_LIST_ENTRY Received;
  EFI_LIST_ENTRY Delivered;
  TPL_LOCK RecycleLock;
  IP4_LINK_INTERFACE *Interface;
  EFI_LIST_ENTRY AddrLink;  // in the interface's IpInstances
  IP4_ROUTES *RouteTable;
  EFI_IP4_ROUTE_TABLE *EfiRouteTable;
  UINT32 EfiRouteCount;
  EFI_IPv4_ADDRESS *Groups;  // joined, network order
  UINT32 GroupCount;
  EFI_IP4_CONFIG_DATA ConfigData;
};

struct IP4_TXTOKEN_WRAP {
  IP4_PROTOCOL_INSTANCE *IpInstance;
  EFI_IP4_COMPLETION_TOKEN *Token;
  EFI_EVENT IpSecRecycleSignal;  // IPsec's, when it put a packet of its own in place of the caller's
  NET_PACKET *Packet;
  BOOLEAN Sent;
  INTN Life;
};

// One delivery to a child; the receive data's fragment table runs on past the record's end.
struct IP4_RXDATA_WRAP {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;  // in the child's Delivered
  IP4_PROTOCOL_INSTANCE *IpInstance;
  NET_PACKET *Packet;
  EFI_IP4_RECEIVE_DATA RxData;
};

inline IP4_PROTOCOL_INSTANCE *Ip4InstanceOf(const EFI_IP4_PROTOCOL *This) {
  return CR(const_cast<EFI_IP4_PROTOCOL *>(This), IP4_PROTOCOL_INSTANCE, Ip4Proto, IP4_PROTOCOL_SIGNATURE);
}

VOID Ip4InitProtocol(IP4_SERVICE_DATA *IpSb, IP4_PROTOCOL_INSTANCE *IpInstance);
EFI_STATUS Ip4CleanProtocol(IP4_PROTOCOL_INSTANCE *IpInstance);
EFI_STATUS Ip4CancelTokens(IP4_PROTOCOL_INSTANCE *IpInstance, EFI_IP4_COMPLETION_TOKEN *Token);
// TRUE when Map holds Token or another token with its event.
BOOLEAN Ip4TokenKnown(NET_KEY_MAP *Map, const EFI_IP4_COMPLETION_TOKEN *Token);
// The free routine of a transmit's packet: the wrap goes when the last frame of its datagram is done.
VOID EFIAPI Ip4FreeTxToken(VOID *Context);
// Transmit of a configured child with an address, after the member's own checks.
EFI_STATUS Ip4TransmitToken(IP4_PROTOCOL_INSTANCE *IpInstance, EFI_IP4_COMPLETION_TOKEN *Token);
BOOLEAN Ip4StationAddressValid(IP4_ADDR Ip, IP4_ADDR Netmask);

// The received datagram to every child that accepts it; the packet is always consumed. EFI_NOT_FOUND
// when no child took it.
EFI_STATUS Ip4Demultiplex(IP4_SERVICE_DATA *IpSb, IP4_HEADER *Head, NET_PACKET *Packet, UINT8 *Option,
                          UINT32 OptionLen);
EFI_STATUS Ip4InstanceDeliverPacket(IP4_PROTOCOL_INSTANCE *IpInstance);
// One second for every child: queued packets and transmit tokens age.
VOID Ip4PacketTimerTicking(IP4_SERVICE_DATA *IpSb);

template <typename Visit>
void Ip4ForEachChild(IP4_SERVICE_DATA *IpSb, Visit &&Each) {
  for (EFI_LIST_ENTRY *Link = IpSb->Children.ForwardLink, *Next = Link->ForwardLink; Link != &IpSb->Children;
       Link = Next, Next = Link->ForwardLink) {
    Each(reinterpret_cast<IP4_PROTOCOL_INSTANCE *>(reinterpret_cast<UINT8 *>(Link) -
                                                   OFFSET_OF(IP4_PROTOCOL_INSTANCE, Link)));
  }
}
