// The input path of the default interface: checks, classification and reassembly, then ICMP, which the
// driver answers itself, and IGMP.
#include <Library/DebugLib.h>
#include <Library/DpcLib.h>

#include "Ip4Header.h"
#include "Ip4IcmpIgmp.h"
#include "Ip4IpSec.h"

namespace {

template <typename Visit>
void ForEachConfigured(IP4_SERVICE_DATA *IpSb, Visit &&Each) {
  for (EFI_LIST_ENTRY *Link = IpSb->Interfaces.ForwardLink; Link != &IpSb->Interfaces; Link = Link->ForwardLink) {
    auto *IpIf =
        reinterpret_cast<IP4_LINK_INTERFACE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_LINK_INTERFACE, Link));
    if (IpIf->Configured && !Each(IpIf)) {
      return;
    }
  }
}

// A source a reply may go to: not a broadcast, multicast or unset address of ours or anyone's.
bool IsUnicastSource(IP4_SERVICE_DATA *IpSb, IP4_ADDR Src) {
  if (Src == 0 || Src == IP4_ALLONE_ADDRESS || Ip4IsMulticast(Src) || NetGetAddressClass(Src) == IP4_ADDR_CLASSE) {
    return false;
  }
  bool Unicast = true;
  ForEachConfigured(IpSb, [&](IP4_LINK_INTERFACE *IpIf) {
    Unicast = Ip4GetCastType(Src, IpIf) < IP4_SUBNET_BROADCAST || IpIf->Ip == 0;
    return Unicast;
  });
  return Unicast;
}

// Checks, classifies and strips a received datagram, and reassembles fragments. The packet is consumed on
// every error and when a fragment is held.
EFI_STATUS Ip4CheckReceivedPacket(IP4_SERVICE_DATA *IpSb, NET_PACKET **Packet, UINT32 Flag) {
  NET_PACKET *Received = *Packet;
  *Packet = nullptr;
  if (EFI_ERROR(Ip4CheckHeader(Received, Flag))) {
    NetBufferFree(Received);
    return EFI_INVALID_PARAMETER;
  }
  const IP4_HEADER *Head = Received->Ip.Ip4;
  if (EFI_ERROR(Ip4ClipReceived(Received, Ip4ServiceCastType(IpSb, Head->Dst, Head->Src)))) {
    NetBufferFree(Received);
    return EFI_INVALID_PARAMETER;
  }
  if (Ip4IsFragment(Head)) {
    Received = Ip4Reassemble(&IpSb->Assemble, Received);
    if (Received == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  *Packet = Received;
  return EFI_SUCCESS;
}

// IPsec sees every datagram once it is installed. A datagram it replaced by a whole one of its own (the old
// header cleared) is checked again from that one's header. The packet is consumed on every error.
EFI_STATUS PassInboundIpSec(IP4_SERVICE_DATA *IpSb, NET_PACKET **Packet, UINT32 Flag) {
  IP4_HEADER *Head = (*Packet)->Ip.Ip4;
  const UINT8 *Options = Ip4OptionLength(Head) != 0 ? Ip4Options(Head) : nullptr;
  UINT32 OptionsLen = Ip4OptionLength(Head);
  const EFI_STATUS Status = Ip4RunIpSec(IpSb, &Head, Packet, &Options, &OptionsLen, EfiIPsecInBound, nullptr);
  if (EFI_ERROR(Status)) {
    NetBufferFree(*Packet);
    *Packet = nullptr;
    return Status;
  }
  if (!Ip4IpSecClearedHeader(Head)) {
    return EFI_SUCCESS;
  }
  if ((*Packet)->TotalSize < IP4_MIN_HEADLEN) {
    NetBufferFree(*Packet);
    *Packet = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  return Ip4CheckReceivedPacket(IpSb, Packet, Flag);
}

VOID AnswerEcho(IP4_SERVICE_DATA *IpSb, const IP4_HEADER *Head, NET_PACKET *Request) {
  // Answering a forged broadcast or multicast source would turn one request into a flood.
  if (!IsUnicastSource(IpSb, Head->Src)) {
    return;
  }
  NET_PACKET *Reply = Ip4BuildEchoReply(Request);
  if (Reply == nullptr) {
    return;
  }
  IP4_HEADER Out{};
  Out.Tos = 0;
  Out.Ttl = 64;
  Out.Protocol = IP4_PROTO_ICMP;
  Out.Fragment = 0;
  Out.Src = 0;
  Out.Dst = Head->Src;
  if (EFI_ERROR(Ip4SendDatagram(IpSb, nullptr, Reply, &Out, nullptr, 0, 0, Ip4OwnPacketDone, nullptr))) {
    NetBufferFree(Reply);
  }
}

// A redirect moves the children's cached next hop for the datagram it names to the gateway it gives, when
// that gateway is on the interface's subnet and the redirect comes from the next hop the cache holds now.
VOID ApplyRedirect(IP4_SERVICE_DATA *IpSb, const IP4_HEADER *Head, NET_PACKET *Packet) {
#pragma pack(push, 1)
  struct {
    IP4_ICMP_HEAD Icmp;
    IP4_ADDR Gateway;
    IP4_HEADER Inner;
  } Redirect{};
#pragma pack(pop)
  static_assert(sizeof(Redirect) == ICMP_ERROR_MINIMUM);
  NetBufferCopy(Packet, 0, sizeof(Redirect), reinterpret_cast<UINT8 *>(&Redirect));
  const IP4_ADDR Gateway = ByteSwap32(Redirect.Gateway);
  const IP4_ADDR Src = ByteSwap32(Redirect.Inner.Src);
  const IP4_ADDR Dst = ByteSwap32(Redirect.Inner.Dst);
  IP4_LINK_INTERFACE *Sender = nullptr;
  ForEachConfigured(IpSb, [&](IP4_LINK_INTERFACE *IpIf) {
    Sender = IpIf->Ip == Src ? IpIf : nullptr;
    return Sender == nullptr;
  });
  if (Sender == nullptr || ((Gateway ^ Sender->Ip) & Sender->SubnetMask) != 0) {
    return;
  }
  for (EFI_LIST_ENTRY *Link = Sender->IpInstances.ForwardLink; Link != &Sender->IpInstances; Link = Link->ForwardLink) {
    auto *IpInstance = reinterpret_cast<IP4_PROTOCOL_INSTANCE *>(reinterpret_cast<UINT8 *>(Link) -
                                                                 OFFSET_OF(IP4_PROTOCOL_INSTANCE, AddrLink));
    if (IpInstance->RouteTable == nullptr) {
      continue;
    }
    IP4_ROUTE_CACHE_ITEM *Cached = Ip4RouteCacheLookup(IpInstance->RouteTable, Dst, Src);
    if (Cached != nullptr) {
      if (Cached->NextHop == Head->Src) {
        Cached->NextHop = Gateway;
      }
      Ip4FreeRouteCacheEntry(Cached);
    }
  }
}

// Echo requests are the driver's, and so are redirects; errors and other queries go to the children.
VOID Ip4IcmpHandle(IP4_SERVICE_DATA *IpSb, IP4_HEADER *Head, NET_PACKET *Packet) {
  IP4_ICMP_HEAD Icmp{};
  const UINT8 Class = Ip4CheckIcmp(Packet, &Icmp);
  if (Class == ICMP_QUERY_MESSAGE && Icmp.Type == ICMP_ECHO_REQUEST) {
    AnswerEcho(IpSb, Head, Packet);
  } else if (Class == ICMP_ERROR_MESSAGE && Icmp.Type == ICMP_REDIRECT) {
    ApplyRedirect(IpSb, Head, Packet);
  } else if ((Class == ICMP_ERROR_MESSAGE && Icmp.Type != ICMP_REDIRECT) || Class == ICMP_QUERY_MESSAGE) {
    if (Class == ICMP_ERROR_MESSAGE) {
      Ip4RxInfo(Packet)->Status = EFI_ICMP_ERROR;
    }
    Ip4Demultiplex(IpSb, Head, Packet, nullptr, 0);
    return;
  }
  NetBufferFree(Packet);
}

}  // namespace

INTN Ip4ServiceCastType(IP4_SERVICE_DATA *IpSb, IP4_ADDR Dst, IP4_ADDR Src) {
  const INTN Default = IpSb->MnpConfigData.EnablePromiscuousReceive ? IP4_PROMISCUOUS : IP4_NOT_CAST;
  INTN Type = IP4_NOT_CAST;
  ForEachConfigured(IpSb, [&](IP4_LINK_INTERFACE *IpIf) {
    if (Ip4GetCastType(Src, IpIf) < IP4_LOCAL_BROADCAST) {
      const INTN Class = Ip4GetCastType(Dst, IpIf);
      if (Class > Default) {
        Type = Class;
        return false;
      }
    }
    return true;
  });
  if (Type != IP4_NOT_CAST) {
    return Type;
  }
  if (Dst == IP4_ALLONE_ADDRESS) {
    ForEachConfigured(IpSb, [&](IP4_LINK_INTERFACE *IpIf) {
      if (((Src ^ IpIf->Ip) & IpIf->SubnetMask) == 0 && Ip4GetCastType(Src, IpIf) < IP4_SUBNET_BROADCAST) {
        Type = IP4_LOCAL_BROADCAST;
        return false;
      }
      return true;
    });
    if (Type != IP4_NOT_CAST) {
      return Type;
    }
  }
  if (Ip4IsMulticast(Dst) && Ip4IgmpFindGroup(&IpSb->IgmpCtrl, Dst) != nullptr) {
    return IP4_MULTICAST;
  }
  return Default;
}

VOID Ip4AcceptFrame(IP4_PROTOCOL_INSTANCE *, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32 Flag, VOID *Context) {
  auto *IpSb = static_cast<IP4_SERVICE_DATA *>(Context);
  ASSERT(IpSb->Signature == IP4_SERVICE_SIGNATURE);
  if (EFI_ERROR(IoStatus) || IpSb->State == IP4_SERVICE_DESTROY) {
    if (Packet != nullptr) {
      NetBufferFree(Packet);
    }
    return;
  }
  if (Packet->TotalSize < IP4_MIN_HEADLEN) {
    NetBufferFree(Packet);
  } else if (!EFI_ERROR(Ip4CheckReceivedPacket(IpSb, &Packet, Flag)) &&
             (!mIpSec2Installed || !EFI_ERROR(PassInboundIpSec(IpSb, &Packet, Flag)))) {
    IP4_HEADER *Head = Packet->Ip.Ip4;
    Ip4RxInfo(Packet)->Status = EFI_SUCCESS;
    if (Head->Protocol == IP4_PROTO_ICMP) {
      Ip4IcmpHandle(IpSb, Head, Packet);
    } else if (Head->Protocol == IP4_PROTO_IGMP) {
      Ip4IgmpHandle(IpSb, Head, Packet);
    } else {
      Ip4Demultiplex(IpSb, Head, Packet, Ip4OptionLength(Head) != 0 ? Ip4Options(Head) : nullptr,
                     Ip4OptionLength(Head));
    }
    DispatchQueuedDpcs();
  }
  Ip4PostReceive(IpSb->DefaultInterface, Ip4AcceptFrame, IpSb);
}
