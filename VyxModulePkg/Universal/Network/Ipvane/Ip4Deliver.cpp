// Received datagrams to the children: who accepts what, their queues, the receive tokens they are paired
// with, and their return through the recycle signal.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4Header.h"
#include "Ip4IcmpIgmp.h"
#include "Ip4Instance.h"

namespace {

// A child holds this many undelivered packets at most; the oldest gives way.
constexpr UINTN kMostQueued = 64;

// Steps back from the embedded list node to the packet around it. The link must be the Link field
// of a NET_PACKET; the list head lies in no packet and must not be passed.
NET_PACKET *PacketOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<NET_PACKET *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(NET_PACKET, Link));
}

// Visits the children attached to the interface through AddrLink. The successor is read before the
// visitor runs, so the visitor may unlink the child it is given, but not the one after it.
template <typename Visit>
void ForEachOnInterface(IP4_LINK_INTERFACE *IpIf, Visit &&Each) {
  for (EFI_LIST_ENTRY *Link = IpIf->IpInstances.ForwardLink, *Next = Link->ForwardLink; Link != &IpIf->IpInstances;
       Link = Next, Next = Link->ForwardLink) {
    Each(reinterpret_cast<IP4_PROTOCOL_INSTANCE *>(reinterpret_cast<UINT8 *>(Link) -
                                                   OFFSET_OF(IP4_PROTOCOL_INSTANCE, AddrLink)));
  }
}

// Here the successor is read after the visit, so the visitor must leave the current interface in
// the list. An interface that is not configured is passed over together with its children.
template <typename Visit>
void ForEachInterface(IP4_SERVICE_DATA *IpSb, Visit &&Each) {
  for (EFI_LIST_ENTRY *Link = IpSb->Interfaces.ForwardLink; Link != &IpSb->Interfaces; Link = Link->ForwardLink) {
    auto *IpIf =
        reinterpret_cast<IP4_LINK_INTERFACE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_LINK_INTERFACE, Link));
    if (IpIf->Configured) {
      Each(IpIf);
    }
  }
}

// Judges one packet for one child: promiscuous first, then protocol, broadcast and multicast. The
// cast type is read from the receive info, where Ip4Demultiplex has put the one that holds for
// this child's interface.
bool Acceptable(IP4_PROTOCOL_INSTANCE *IpInstance, const IP4_HEADER *Head, NET_PACKET *Packet) {
  const EFI_IP4_CONFIG_DATA &Config = IpInstance->ConfigData;
  if (Config.AcceptPromiscuous) {
    return true;
  }
  UINT8 Protocol = Head->Protocol;
  // A child that takes any protocol, or ICMP itself, gets an error message like other ICMP. For
  // the rest the message is opened to see which protocol it reports on.
  if (Protocol == IP4_PROTO_ICMP && !Config.AcceptAnyProtocol && Config.DefaultProtocol != IP4_PROTO_ICMP) {
    IP4_ICMP_HEAD Icmp{};
    NetBufferCopy(Packet, 0, sizeof(Icmp), reinterpret_cast<UINT8 *>(&Icmp));
    if (Ip4IcmpClass(Icmp.Type) == ICMP_ERROR_MESSAGE) {
      // An error is for the user of the datagram it is about.
      IP4_HEADER Inner{};
      // The quoted IP header starts 8 bytes into the ICMP message; a message too short to hold it
      // whole is refused. An error about a UDP datagram yields protocol 17, so below it passes
      // only for a child whose DefaultProtocol is 17.
      if (!Config.AcceptIcmpErrors ||
          NetBufferCopy(Packet, 8, sizeof(Inner), reinterpret_cast<UINT8 *>(&Inner)) != sizeof(Inner)) {
        return false;
      }
      Protocol = Inner.Protocol;
    }
  }
  if (!Config.AcceptAnyProtocol && Protocol != Config.DefaultProtocol) {
    return false;
  }
  const INTN CastType = Ip4RxInfo(Packet)->CastType;
  // This rests on the numeric order of the cast types: values from IP4_LOCAL_BROADCAST upward are
  // treated as broadcasts.
  if (CastType >= IP4_LOCAL_BROADCAST && !Config.AcceptBroadcast) {
    return false;
  }
  // Multicast is for the members of its group, and for a child without an address of its own, which hears every
  // group the service has joined.
  if (CastType == IP4_MULTICAST) {
    return (!Config.UseDefaultAddress && IpInstance->Interface->Ip == 0) || Ip4InstanceInGroup(IpInstance, Head->Dst);
  }
  return true;
}

// A raw-data child reads the datagram behind its header, written anew in network order in front of a copy of
// its own: written into the shared packet, it would overwrite the host-order header the other children read.
NET_PACKET *RawCopy(const IP4_HEADER *Head, NET_PACKET *Packet, const UINT8 *Option, UINT32 OptionLen) {
  NET_PACKET *Copy = NetBufferDuplicate(Packet, IP4_MAX_HEADLEN);
  if (Copy != nullptr && EFI_ERROR(Ip4WriteHeader(Copy, Head, Option, OptionLen))) {
    NetBufferFree(Copy);
    Copy = nullptr;
  }
  return Copy;
}

// Queues a clone or raw copy and leaves Packet itself to the caller. A refusal and a failed
// allocation look alike from outside: false, and nothing queued.
bool Enqueue(IP4_PROTOCOL_INSTANCE *IpInstance, const IP4_HEADER *Head, NET_PACKET *Packet, const UINT8 *Option,
             UINT32 OptionLen) {
  if (IpInstance->State != IP4_STATE_CONFIGED || IpInstance->ConfigData.ReceiveTimeout == 0xFFFFFFFF ||
      !Acceptable(IpInstance, Head, Packet)) {
    return false;
  }
  NET_PACKET *Clone =
      IpInstance->ConfigData.RawData ? RawCopy(Head, Packet, Option, OptionLen) : NetBufferClone(Packet);
  if (Clone == nullptr) {
    return false;
  }
  // Microseconds become whole seconds, rounded up, to match the ageing tick: 1 gives 1 and 1500000
  // gives 2. Zero stays 0, which the ageing takes as no limit. The sum is made in 64 bits because
  // a timeout near the top of the 32-bit range would wrap.
  Ip4RxInfo(Clone)->Life = UINT32((UINT64(IpInstance->ConfigData.ReceiveTimeout) + 999999) / 1000000);
  UINTN Queued = 0;
  for (EFI_LIST_ENTRY *Link = IpInstance->Received.ForwardLink; Link != &IpInstance->Received;
       Link = Link->ForwardLink) {
    Queued++;
  }
  // The oldest packet leaves only after the new clone exists, so a failed clone costs nothing
  // already queued. With 64 waiting, one goes and the new one brings the count back to 64.
  if (Queued >= kMostQueued) {
    EFI_LIST_ENTRY *Oldest = IpInstance->Received.ForwardLink;
    RemoveListEntry(Oldest);
    NetBufferFree(PacketOf(Oldest));
  }
  InsertEntryAtTail(&IpInstance->Received, &Clone->Link);
  return true;
}

// Runs when the user signals RecycleSignal. The wrap leaves the Delivered list under RecycleLock,
// since delivery inserts into the same list, and its memory goes last because packet and event are
// reached through it. The child must outlive its wraps, as the lock is the child's.
VOID EFIAPI OnRecyclePacket(EFI_EVENT, VOID *Context) {
  auto *Wrap = static_cast<IP4_RXDATA_WRAP *>(Context);
  ASSERT(Wrap->Signature == IP4_RXDATA_WRAP_SIGNATURE);
  AcquireTplLock(&Wrap->IpInstance->RecycleLock);
  RemoveListEntry(&Wrap->Link);
  ReleaseTplLock(&Wrap->IpInstance->RecycleLock);
  NetBufferFree(Wrap->Packet);
  gBS->CloseEvent(Wrap->RxData.RecycleSignal);
  PoolFree(Wrap);
}

// Builds the user's view of a packet. On success the wrap owns the packet until it is recycled; on
// nullptr the packet is still the caller's.
IP4_RXDATA_WRAP *WrapRxData(IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet) {
  UINT32 Count = 0;
  for (UINT32 Index = 0; Index < Packet->BlockOpNum; Index++) {
    Count += Packet->BlockOp[Index].Size != 0 ? 1 : 0;
  }
  // The wrap already contains one table entry, so three non-empty blocks need room for two more.
  // Zero is handled apart because Count - 1 would wrap around in unsigned arithmetic.
  const UINTN Size = sizeof(IP4_RXDATA_WRAP) + (Count == 0 ? 0 : Count - 1) * sizeof(EFI_IP4_FRAGMENT_DATA);
  auto *Wrap = static_cast<IP4_RXDATA_WRAP *>(PoolAllocZero(Size));
  if (Wrap == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnRecyclePacket, Wrap, &Wrap->RxData.RecycleSignal))) {
    PoolFree(Wrap);
    return nullptr;
  }
  Wrap->Signature = IP4_RXDATA_WRAP_SIGNATURE;
  InitListHead(&Wrap->Link);
  Wrap->IpInstance = IpInstance;
  Wrap->Packet = Packet;
  EFI_IP4_RECEIVE_DATA *RxData = &Wrap->RxData;
  // A raw-data child finds the header in the data itself.
  if (!IpInstance->ConfigData.RawData) {
    IP4_HEADER *Head = Packet->Ip.Ip4;
    RxData->HeaderLength = Ip4HeaderLength(Head);
    RxData->Header = reinterpret_cast<EFI_IP4_HEADER *>(Head);
    RxData->OptionsLength = Ip4OptionLength(Head);
    RxData->Options = RxData->OptionsLength != 0 ? Ip4Options(Head) : nullptr;
  }
  RxData->DataLength = Packet->TotalSize;
  RxData->FragmentCount = Count;
  auto *Table = reinterpret_cast<EFI_IP4_FRAGMENT_DATA *>(reinterpret_cast<UINT8 *>(RxData) +
                                                          OFFSET_OF(EFI_IP4_RECEIVE_DATA, FragmentTable));
  for (UINT32 Index = 0, Out = 0; Index < Packet->BlockOpNum; Index++) {
    if (Packet->BlockOp[Index].Size != 0) {
      Table[Out++] = {Packet->BlockOp[Index].Size, Packet->BlockOp[Index].Head};
    }
  }
  return Wrap;
}

// A packet the child may hand out as its own: shared blocks are copied with the header in front.
NET_PACKET *PrivatePacket(NET_PACKET *Packet) {
  // Both counts must be 1, since the packet and the block vector beneath it are counted
  // separately. Delivery swaps the header in place, and any other holder would see that.
  if (Packet->RefCnt == 1 && Packet->Vector->RefCnt == 1) {
    return Packet;
  }
  NET_PACKET *Copy = NetBufferDuplicate(Packet, IP4_MAX_HEADLEN);
  if (Copy == nullptr) {
    return nullptr;
  }
  const UINT32 HeadLen = Ip4HeaderLength(Packet->Ip.Ip4);
  // The header is copied into the reserved head space and trimmed off again: TotalSize then covers
  // the payload only, while Ip.Ip4 still points at the bytes in front of it.
  UINT8 *Head = NetBufferAllocSpace(Copy, HeadLen, TRUE);
  CopyMem(Head, Packet->Ip.Ip4, HeadLen);
  Copy->Ip.Ip4 = reinterpret_cast<IP4_HEADER *>(Head);
  NetBufferTrim(Copy, HeadLen, TRUE);
  return Copy;
}

EFI_STATUS EFIAPI AgeTransmit(NET_KEY_MAP *, NET_KEY_MAP_ITEM *Item, VOID *) {
  auto *Wrap = static_cast<IP4_TXTOKEN_WRAP *>(Item->Value);
  // A life of 0 means no limit and is not counted down. Only the step from 1 to 0 aborts the
  // packet's frames.
  if (Wrap->Life > 0 && --Wrap->Life == 0) {
    Ip4AbortFrames(Wrap->IpInstance->Interface, EFI_ABORTED, Ip4CancelPacketFrame, Wrap->Packet);
  }
  return EFI_SUCCESS;
}

}  // namespace

// Pairs the oldest packet with a receive token until one of the two runs out. The steps that can
// run out of memory come before the packet leaves the queue, so after EFI_OUT_OF_RESOURCES packet
// and token both wait for a later call.
EFI_STATUS Ip4InstanceDeliverPacket(IP4_PROTOCOL_INSTANCE *IpInstance) {
  while (!IsListEmpty(&IpInstance->Received) && !NetMapHasNoItems(&IpInstance->RxTokens)) {
    EFI_LIST_ENTRY *First = IpInstance->Received.ForwardLink;
    NET_PACKET *Queued = PacketOf(First);
    NET_PACKET *Packet = PrivatePacket(Queued);
    IP4_RXDATA_WRAP *Wrap = Packet != nullptr ? WrapRxData(IpInstance, Packet) : nullptr;
    if (Wrap == nullptr) {
      if (Packet != nullptr && Packet != Queued) {
        NetBufferFree(Packet);
      }
      return EFI_OUT_OF_RESOURCES;  // the packet stays queued
    }
    RemoveListEntry(First);
    if (Packet != Queued) {
      NetBufferFree(Queued);
    }
    if (!IpInstance->ConfigData.RawData) {
      // The swap comes after WrapRxData, which reads the header in host order. A raw-data child's
      // header was already written in network order and must not be swapped again.
      Ip4SwapHeader(Packet->Ip.Ip4);  // the user reads the header in network order
    }
    const EFI_STATUS Locked = TryAcquireTplLock(&IpInstance->RecycleLock);
    ASSERT(Locked == EFI_SUCCESS);  // recycling runs above this level and never holds it here
    InsertEntryAtHead(&IpInstance->Delivered, &Wrap->Link);
    ReleaseTplLock(&IpInstance->RecycleLock);
    // The token is taken from the map and filled before its event is signalled, because the user's
    // handler may run at once and read it.
    auto *Token = static_cast<EFI_IP4_COMPLETION_TOKEN *>(NetMapTakeFirst(&IpInstance->RxTokens, nullptr));
    Token->Status = Ip4RxInfo(Packet)->Status;
    Token->Packet.RxData = &Wrap->RxData;
    gBS->SignalEvent(Token->Event);
  }
  return EFI_SUCCESS;
}

// Packet is consumed on each path, also with EFI_NOT_FOUND, which says that no child took it. The
// caller must not touch it afterwards.
EFI_STATUS Ip4Demultiplex(IP4_SERVICE_DATA *IpSb, IP4_HEADER *Head, NET_PACKET *Packet, UINT8 *Option,
                          UINT32 OptionLen) {
  IP4_RX_INFO *Info = Ip4RxInfo(Packet);
  UINTN Enqueued = 0;
  ForEachInterface(IpSb, [&](IP4_LINK_INTERFACE *IpIf) {
    const INTN Saved = Info->CastType;
    INTN CastType = Saved;
    // Multicast and local broadcast mean the same on each interface. Other types are judged per
    // interface: one without an address takes the datagram as its own, one with an address
    // compares the destination, and a mismatch is skipped unless PromiscRecv is set.
    if (Saved != IP4_MULTICAST && Saved != IP4_LOCAL_BROADCAST) {
      if (IpIf->Ip == 0) {
        CastType = IP4_LOCAL_HOST;
      } else {
        CastType = Ip4GetCastType(Head->Dst, IpIf);
        if (CastType == IP4_NOT_CAST) {
          if (!IpIf->PromiscRecv) {
            return;
          }
          CastType = IP4_PROMISCUOUS;
        }
      }
    }
    // The filter reads the type from the receive info of the shared packet, so it is set for this
    // interface and restored afterwards; the next interface must start from the original type.
    Info->CastType = CastType;
    ForEachOnInterface(IpIf, [&](IP4_PROTOCOL_INSTANCE *IpInstance) {
      Enqueued += Enqueue(IpInstance, Head, Packet, Option, OptionLen);
    });
    Info->CastType = Saved;
  });
  // This reference goes before delivery starts. If just one clone remains, its blocks are then
  // unshared and PrivatePacket can hand it out without a copy.
  NetBufferFree(Packet);
  if (Enqueued == 0) {
    return EFI_NOT_FOUND;
  }
  ForEachInterface(IpSb, [](IP4_LINK_INTERFACE *IpIf) {
    ForEachOnInterface(IpIf, [](IP4_PROTOCOL_INSTANCE *IpInstance) { Ip4InstanceDeliverPacket(IpInstance); });
  });
  return EFI_SUCCESS;
}

VOID Ip4PacketTimerTicking(IP4_SERVICE_DATA *IpSb) {
  Ip4ForEachChild(IpSb, [](IP4_PROTOCOL_INSTANCE *IpInstance) {
    for (EFI_LIST_ENTRY *Link = IpInstance->Received.ForwardLink, *Next = Link->ForwardLink;
         Link != &IpInstance->Received; Link = Next, Next = Link->ForwardLink) {
      IP4_RX_INFO *Info = Ip4RxInfo(PacketOf(Link));
      // A life of 2 survives the first tick and ends at the second. Next was read beforehand, so
      // the walk goes on after the packet is freed.
      if (Info->Life > 0 && --Info->Life == 0) {
        RemoveListEntry(Link);
        NetBufferFree(PacketOf(Link));
      }
    }
    NetMapForEach(&IpInstance->TxTokens, AgeTransmit, nullptr);
  });
}
