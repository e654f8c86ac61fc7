// One IPv4 service per network controller: its interfaces, default route table and reassembly table,
// the managed-network child all interfaces share, and the driver-wide identification counter.
#pragma once

#include <Protocol/ManagedNetwork.h>

#include "Ip4If.h"
#include "Ip4Reassembly.h"
#include "Ip4Route.h"

inline constexpr UINT32 IP4_SERVICE_SIGNATURE = NetSignature('I', 'P', '4', 'S');

enum : INTN { IP4_SERVICE_UNSTARTED = 0, IP4_SERVICE_STARTED = 1, IP4_SERVICE_CONFIGED = 2, IP4_SERVICE_DESTROY = 3 };

struct IP4_SERVICE_DATA {
  UINT32 Signature;
  INTN State;
  UINTN NumChildren;
  EFI_LIST_ENTRY Children;
  EFI_LIST_ENTRY Interfaces;
  IP4_LINK_INTERFACE *DefaultInterface;
  IP4_ROUTES *DefaultRouteTable;
  IP4_ASSEMBLE_TABLE Assemble;
  EFI_HANDLE Image;
  EFI_HANDLE Controller;
  EFI_HANDLE MnpChildHandle;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_MANAGED_NETWORK_CONFIG_DATA MnpConfigData;
  EFI_SIMPLE_NETWORK_MODE SnpMode;
  UINT32 MaxPacketSize;
};

// The next identification of a datagram the driver numbers.
extern UINT16 mIp4Id;

// Frame accept of the default interface's receive: the whole input path, then the next receive.
VOID Ip4AcceptFrame(IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32 Flag,
                    VOID *Context);

// Sends one of the driver's own datagrams. Head in host order (a source of 0.0.0.0 is chosen here);
// Gateway 0 for none. On an error the caller keeps the packet; otherwise CallBack reports its final status.
EFI_STATUS Ip4SendDatagram(IP4_SERVICE_DATA *IpSb, NET_PACKET *Packet, IP4_HEADER *Head, const UINT8 *Option,
                           UINT32 OptLen, IP4_ADDR GateWay, IP4_FRAME_DONE CallBack, VOID *Context);
// The frame callback of the driver's own datagrams and fragments: freed whatever became of them.
VOID Ip4OwnPacketDone(IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32 LinkFlag,
                      VOID *Context);
// The service's view of a destination (cast types of Ip4Common.h); IP4_NOT_CAST: not for this host.
INTN Ip4ServiceCastType(IP4_SERVICE_DATA *IpSb, IP4_ADDR Dst, IP4_ADDR Src);
