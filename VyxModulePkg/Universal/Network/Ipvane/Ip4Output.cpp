// The output path: interface and source, identification, next hop, then the frames.
#include <Library/DebugLib.h>

#include "Ip4Fragment.h"
#include "Ip4Instance.h"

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

  IP4_ADDR NextHop = 0;
  if (Head->Dst == IP4_ALLONE_ADDRESS || Ip4GetCastType(Head->Dst, IpIf) >= IP4_SUBNET_BROADCAST) {
    NextHop = IP4_ALLONE_ADDRESS;
  } else if (Ip4IsMulticast(Head->Dst)) {
    NextHop = Head->Dst;
  } else if (GateWay != 0) {
    NextHop = GateWay;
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
    NextHop = Route->NextHop;
    Ip4FreeRouteCacheEntry(Route);
  }
  FrameRoute Route = {IpIf, IpInstance, NextHop, CallBack, Context, Packet};
  return Ip4SendPieces(Packet, Head, Option, OptLen, IpSb->MaxPacketSize + IP4_MIN_HEADLEN, RawData,
                       {SendFrame, CancelFrames, &Route});
}
