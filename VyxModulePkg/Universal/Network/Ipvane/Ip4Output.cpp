// The output path: interface and source, identification, next hop, then the frames.
#include <Library/DebugLib.h>

#include "Ip4Fragment.h"
#include "Ip4IpSec.h"

constinit UINT16 mIp4Id = 0;

namespace {

// The interface for one of the driver's own datagrams: the one on the destination's subnet, the one
// holding the source, the first with an address, or the last configured one.
IP4_LINK_INTERFACE *SelectInterface(IP4_SERVICE_DATA *IpSb, IP4_ADDR Dst, IP4_ADDR Src) {
  IP4_LINK_INTERFACE *OnSubnet = Ip4FindSubnetInterface(&IpSb->Interfaces, Dst);
  if (OnSubnet != nullptr && OnSubnet->Ip != 0) {
    return OnSubnet;
  }
  IP4_LINK_INTERFACE *WithSource = nullptr, *WithAddress = nullptr, *Last = nullptr;
  for (EFI_LIST_ENTRY *Link = IpSb->Interfaces.ForwardLink; Link != &IpSb->Interfaces; Link = Link->ForwardLink) {
    auto *IpIf =
        reinterpret_cast<IP4_LINK_INTERFACE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_LINK_INTERFACE, Link));
    if (!IpIf->Configured) {
      continue;
    }
    Last = IpIf;
    if (WithAddress == nullptr && IpIf->Ip != 0) {
      WithAddress = IpIf;
    }
    if (WithSource == nullptr && Src != 0 && IpIf->Ip == Src) {
      WithSource = IpIf;
    }
  }
  return WithSource != nullptr ? WithSource : (WithAddress != nullptr ? WithAddress : Last);
}

struct FrameRoute {
  IP4_LINK_INTERFACE *IpIf;
  IP4_PROTOCOL_INSTANCE *IpInstance;
  IP4_ADDR NextHop;
  IP4_FRAME_DONE CallBack;
  VOID *Context;
  NET_PACKET *Packet;
};

EFI_STATUS SendFrame(VOID *Context, NET_PACKET *Frame, BOOLEAN Own) {
  auto *Route = static_cast<FrameRoute *>(Context);
  // Fragments are the driver's own; their context names the packet so that they cancel with it.
  return Ip4TransmitFrame(Route->IpIf, Route->IpInstance, Frame, Route->NextHop,
                          Own ? Ip4OwnPacketDone : Route->CallBack, Own ? Route->Packet : Route->Context);
}

VOID CancelFrames(VOID *Context, NET_PACKET *Packet, EFI_STATUS Status) {
  Ip4AbortFrames(static_cast<FrameRoute *>(Context)->IpIf, Status, Ip4CancelPacketFrame, Packet);
}

// Broadcasts and multicasts go to the link as they are; a gateway the caller names is taken; otherwise the
// routes decide, a child's own before the service's.
EFI_STATUS FindNextHop(IP4_SERVICE_DATA *IpSb, IP4_PROTOCOL_INSTANCE *IpInstance, IP4_LINK_INTERFACE *IpIf,
                       const IP4_HEADER *Head, IP4_ADDR GateWay, IP4_ADDR *NextHop) {
  if (Head->Dst == IP4_ALLONE_ADDRESS || Ip4GetCastType(Head->Dst, IpIf) >= IP4_SUBNET_BROADCAST) {
    *NextHop = IP4_ALLONE_ADDRESS;
  } else if (Ip4IsMulticast(Head->Dst)) {
    *NextHop = Head->Dst;
  } else if (GateWay != 0) {
    *NextHop = GateWay;
  } else {
    IP4_ROUTE_CACHE_ITEM *Route = nullptr;
    if (IpInstance != nullptr) {
      Route = Ip4RouteLookup(IpInstance->RouteTable, Head->Dst, Head->Src);
    }
    if (Route == nullptr) {
      Route = Ip4RouteLookup(IpSb->DefaultRouteTable, Head->Dst, Head->Src);
    }
    if (Route == nullptr) {
      return EFI_NOT_FOUND;
    }
    *NextHop = Route->NextHop;
    Ip4FreeRouteCacheEntry(Route);
  }
  return EFI_SUCCESS;
}

}  // namespace

VOID Ip4OwnPacketDone(IP4_PROTOCOL_INSTANCE *, NET_PACKET *Packet, EFI_STATUS, UINT32, VOID *) {
  NetBufferFree(Packet);
}

EFI_STATUS Ip4SendDatagram(IP4_SERVICE_DATA *IpSb, IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet,
                           IP4_HEADER *Head, const UINT8 *Option, UINT32 OptLen, IP4_ADDR GateWay,
                           IP4_FRAME_DONE CallBack, VOID *Context) {
  ASSERT(IpSb->Signature == IP4_SERVICE_SIGNATURE);
  IP4_LINK_INTERFACE *IpIf =
      IpInstance != nullptr ? IpInstance->Interface : SelectInterface(IpSb, Head->Dst, Head->Src);
  if (IpIf == nullptr) {
    return EFI_NO_MAPPING;
  }
  if (IpInstance == nullptr && Head->Src == 0) {
    Head->Src = IpIf->Ip;
  }
  const UINT32 HeadLen = IP4_MIN_HEADLEN + ((OptLen + 3) & ~3U);
  const BOOLEAN RawData = IpInstance != nullptr && IpInstance->ConfigData.RawData;
  Head->HeadLen = UINT8(HeadLen >> 2);
  Head->Ver = 4;
  if (!RawData) {
    Head->Id = mIp4Id++;  // a raw-data child numbers its own datagrams
  }

  // IPsec may put a packet of its own in place of the caller's.
  NET_PACKET *Sent = Packet;
  EFI_STATUS Status = EFI_SUCCESS;
  if (mIpSec2Installed) {
    // A child's datagram is its transmit's packet, which a replacement takes over.
    auto *TxWrap = IpInstance != nullptr ? static_cast<IP4_TXTOKEN_WRAP *>(Context) : nullptr;
    Status = Ip4RunIpSec(IpSb, &Head, &Sent, &Option, &OptLen, EfiIPsecOutBound, TxWrap);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  IP4_ADDR NextHop = 0;
  Status = FindNextHop(IpSb, IpInstance, IpIf, Head, GateWay, &NextHop);
  if (!EFI_ERROR(Status)) {
    FrameRoute Route = {IpIf, IpInstance, NextHop, CallBack, Context, Sent};
    Status = Ip4SendPieces(Sent, Head, Option, OptLen, IpSb->MaxPacketSize + IP4_MIN_HEADLEN, RawData,
                           {SendFrame, CancelFrames, &Route});
  }
  // The caller keeps its packet on an error: the driver's own as it was, a transmit's in its wrap.
  if (EFI_ERROR(Status) && Sent != Packet && IpInstance == nullptr) {
    Ip4IpSecGiveBack(Sent);
  }
  return Status;
}
