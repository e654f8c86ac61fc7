// Interfaces: one station address on the link with its ARP child, its one outstanding receive, the
// frames handed to the managed network and those waiting for a next hop to be resolved. Every
// completion is a TPL_NOTIFY notification that only queues a DPC; the list work runs in the DPCs.
#pragma once

#include <Protocol/Arp.h>
#include <Protocol/ManagedNetwork.h>

#include "Ip4Common.h"

struct IP4_PROTOCOL_INSTANCE;

inline constexpr UINT32 IP4_INTERFACE_SIGNATURE = NetSignature('I', 'P', 'I', 'F');
inline constexpr UINT32 IP4_FRAME_RX_SIGNATURE = NetSignature('I', 'P', 'F', 'R');
inline constexpr UINT32 IP4_FRAME_TX_SIGNATURE = NetSignature('I', 'P', 'F', 'T');
inline constexpr UINT32 IP4_FRAME_ARP_SIGNATURE = NetSignature('I', 'P', 'F', 'A');
inline constexpr UINT16 IP4_ETHER_PROTO = 0x0800;

// What became of a frame: a received one (Packet NULL on an error), or a sent one with its status.
using IP4_FRAME_DONE = VOID (*)(IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet, EFI_STATUS IoStatus,
                                UINT32 LinkFlag, VOID *Context);

struct IP4_LINK_INTERFACE {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  INTN RefCnt;
  IP4_ADDR Ip;
  IP4_ADDR SubnetMask;
  IP4_ADDR SubnetBrdcast;
  IP4_ADDR NetBrdcast;
  BOOLEAN Configured;
  EFI_HANDLE Controller;
  EFI_HANDLE Image;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_ARP_PROTOCOL *Arp;
  EFI_HANDLE ArpHandle;
  EFI_LIST_ENTRY ArpQues;
  EFI_LIST_ENTRY SentFrames;
  struct IP4_FRAME_RX_TOKEN *RecvRequest;
  EFI_MAC_ADDRESS Mac;
  EFI_MAC_ADDRESS BroadcastMac;
  UINT32 HwaddrLen;
  EFI_LIST_ENTRY IpInstances;
  BOOLEAN PromiscRecv;
};

struct IP4_FRAME_RX_TOKEN {
  UINT32 Signature;
  IP4_LINK_INTERFACE *Interface;
  IP4_PROTOCOL_INSTANCE *IpInstance;
  IP4_FRAME_DONE CallBack;
  VOID *Context;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN MnpToken;
};

struct IP4_FRAME_TX_TOKEN {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  IP4_LINK_INTERFACE *Interface;
  IP4_PROTOCOL_INSTANCE *IpInstance;
  IP4_FRAME_DONE CallBack;
  NET_PACKET *Packet;
  VOID *Context;
  EFI_MAC_ADDRESS DstMac;
  EFI_MAC_ADDRESS SrcMac;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN MnpToken;
  EFI_MANAGED_NETWORK_TRANSMIT_DATA MnpTxData;  // its fragment table runs on past the record's end
};

struct IP4_FRAME_ARP_QUEUE {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  EFI_LIST_ENTRY Frames;
  IP4_LINK_INTERFACE *Interface;
  EFI_EVENT OnResolved;
  IP4_ADDR Ip;  // network order
  EFI_MAC_ADDRESS Mac;
};

// TRUE for a frame the abort is for.
using IP4_FRAME_TO_CANCEL = BOOLEAN (*)(IP4_FRAME_TX_TOKEN *Frame, VOID *Context);

IP4_LINK_INTERFACE *Ip4NewInterface(EFI_MANAGED_NETWORK_PROTOCOL *Mnp, EFI_HANDLE Controller, EFI_HANDLE Image);
EFI_STATUS Ip4SetInterfaceAddress(IP4_LINK_INTERFACE *Interface, IP4_ADDR IpAddr, IP4_ADDR SubnetMask);
EFI_STATUS Ip4ReleaseInterface(IP4_LINK_INTERFACE *Interface, IP4_PROTOCOL_INSTANCE *IpInstance);
EFI_STATUS Ip4PostReceive(IP4_LINK_INTERFACE *Interface, IP4_FRAME_DONE CallBack, VOID *Context);
VOID Ip4StopReceive(IP4_LINK_INTERFACE *Interface);
EFI_STATUS Ip4TransmitFrame(IP4_LINK_INTERFACE *Interface, IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet,
                            IP4_ADDR NextHop, IP4_FRAME_DONE CallBack, VOID *Context);
VOID Ip4AbortFrames(IP4_LINK_INTERFACE *Interface, EFI_STATUS IoStatus, IP4_FRAME_TO_CANCEL FrameToCancel,
                    VOID *Context);
IP4_LINK_INTERFACE *Ip4FindSubnetInterface(EFI_LIST_ENTRY *Interfaces, IP4_ADDR Ip);
INTN Ip4GetCastType(IP4_ADDR IpAddr, const IP4_LINK_INTERFACE *Interface);
EFI_STATUS Ip4MulticastMacOf(EFI_MANAGED_NETWORK_PROTOCOL *Mnp, IP4_ADDR Multicast, EFI_MAC_ADDRESS *Mac);
// The frame filters: frames of one child, and frames of one packet (its own or a fragment of it).
BOOLEAN Ip4CancelInstanceFrame(IP4_FRAME_TX_TOKEN *Frame, VOID *Context);
BOOLEAN Ip4CancelPacketFrame(IP4_FRAME_TX_TOKEN *Frame, VOID *Context);
