#include "Ip4IpSec.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4Header.h"

constinit EFI_IPSEC2_PROTOCOL *mIpSec = nullptr;
constinit BOOLEAN mIpSec2Installed = FALSE;

namespace {

static_assert(sizeof(EFI_IPSEC_FRAGMENT_DATA) == sizeof(NET_DATA_SPAN) &&
              OFFSET_OF(EFI_IPSEC_FRAGMENT_DATA, FragmentBuffer) == OFFSET_OF(NET_DATA_SPAN, Bulk));

// What a packet over IPsec's fragments keeps until its last reference goes: IPsec's recycle signal and the
// packet it replaced, whose memory IPsec's fragments may still point into.
struct IP4_IPSEC_RX_WRAP {
  EFI_EVENT IpSecRecycleSignal;
  NET_PACKET *Packet;
};

VOID Recycle(EFI_EVENT IpSecRecycleSignal) {
  if (IpSecRecycleSignal != nullptr) {
    gBS->SignalEvent(IpSecRecycleSignal);
  }
}

VOID EFIAPI OnReplacementFreed(VOID *Context) {
  auto *Wrap = static_cast<IP4_IPSEC_RX_WRAP *>(Context);
  Recycle(Wrap->IpSecRecycleSignal);
  if (Wrap->Packet != nullptr) {
    NetBufferFree(Wrap->Packet);
  }
  PoolFree(Wrap);
}

// A transmit's packet gives way to one over IPsec's fragments that ends the transmit when it goes. IPsec's
// fragments are recycled also when the new packet cannot be made.
EFI_STATUS ReplaceTransmitPacket(IP4_TXTOKEN_WRAP *TxWrap, NET_DATA_SPAN *Table, UINT32 Count,
                                 EFI_EVENT IpSecRecycleSignal, NET_PACKET **Packet) {
  ASSERT(TxWrap->Packet == *Packet);
  NET_PACKET *Replacement = NetBufferFromFragments(Table, Count, IP4_HEADROOM, 0, Ip4FreeTxToken, TxWrap);
  if (Replacement == nullptr) {
    Recycle(IpSecRecycleSignal);
    return EFI_OUT_OF_RESOURCES;
  }
  TxWrap->IpSecRecycleSignal = IpSecRecycleSignal;
  // The transmit lives on in the new packet, so the old one goes without ending it.
  NetBufferFreeSkipCallback(TxWrap->Packet);
  TxWrap->Packet = Replacement;
  *Packet = Replacement;
  return EFI_SUCCESS;
}

// A received datagram, or one of the driver's own, gives way to a packet over IPsec's fragments that keeps
// the old packet until it goes.
EFI_STATUS ReplacePacket(NET_DATA_SPAN *Table, UINT32 Count, EFI_EVENT IpSecRecycleSignal, NET_PACKET **Packet) {
  auto *Wrap = static_cast<IP4_IPSEC_RX_WRAP *>(PoolAlloc(sizeof(IP4_IPSEC_RX_WRAP)));
  NET_PACKET *Replacement = nullptr;
  if (Wrap != nullptr) {
    *Wrap = {IpSecRecycleSignal, *Packet};
    Replacement = NetBufferFromFragments(Table, Count, IP4_HEADROOM, 0, OnReplacementFreed, Wrap);
  }
  if (Replacement == nullptr) {
    if (Wrap != nullptr) {
      PoolFree(Wrap);
    }
    Recycle(IpSecRecycleSignal);
    return EFI_OUT_OF_RESOURCES;
  }
  *Packet = Replacement;
  return EFI_SUCCESS;
}

// The received header, with its options, goes in front of the new packet in host order, as the checks left
// the old one, and the packet carries the old one's receive record.
EFI_STATUS CarryReceivedHeader(NET_PACKET *Previous, NET_PACKET *Replacement, IP4_HEADER **Head, const UINT8 **Options,
                               UINT32 *OptionsLen) {
  const EFI_STATUS Status = Ip4WriteHeader(Replacement, *Head, *Options, *OptionsLen);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  IP4_HEADER *Written = Replacement->Ip.Ip4;
  Ip4SwapHeader(Written);
  NetBufferTrim(Replacement, Ip4HeaderLength(Written), TRUE);
  CopyMem(Replacement->ProtocolData, Previous->ProtocolData, NET_PROTOCOL_DATA_SIZE);
  *Head = Written;
  *OptionsLen = Ip4OptionLength(Written);
  *Options = *OptionsLen != 0 ? Ip4Options(Written) : nullptr;
  return EFI_SUCCESS;
}

}  // namespace

BOOLEAN Ip4IpSecClearedHeader(const IP4_HEADER *Head) {
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Head);
  for (UINT32 Index = 0; Index < sizeof(IP4_HEADER); Index++) {
    if (Bytes[Index] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID Ip4IpSecGiveBack(NET_PACKET *Replacement) {
  ASSERT(Replacement->Vector->Free == OnReplacementFreed);
  static_cast<IP4_IPSEC_RX_WRAP *>(Replacement->Vector->FreeArg)->Packet = nullptr;
  NetBufferFree(Replacement);
}

EFI_STATUS Ip4RunIpSec(IP4_SERVICE_DATA *IpSb, IP4_HEADER **Head, NET_PACKET **Packet, const UINT8 **Options,
                       UINT32 *OptionsLen, EFI_IPSEC_TRAFFIC_DIR Direction, IP4_TXTOKEN_WRAP *TxWrap) {
  // IPsec may be switched off and on at any time, and the room it needs with it.
  if (mIpSec->DisabledFlag) {
    IpSb->MaxPacketSize = IpSb->OldMaxPacketSize;
    return EFI_SUCCESS;
  }
  IpSb->MaxPacketSize = IpSb->OldMaxPacketSize - IP4_IPSEC_OVERHEAD;

  NET_PACKET *Previous = *Packet;
  UINT32 Count = Previous->BlockOpNum;
  auto *Table = static_cast<NET_DATA_SPAN *>(PoolAlloc(Count * sizeof(NET_DATA_SPAN)));
  if (Table == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  NetBufferBuildFragmentTable(Previous, Table, &Count);
  auto *Fragments = reinterpret_cast<EFI_IPSEC_FRAGMENT_DATA *>(Table);
  UINT32 FragmentCount = Count;
  EFI_EVENT IpSecRecycleSignal = nullptr;
  IP4_HEADER *Header = *Head;
  VOID *OptionBytes = const_cast<UINT8 *>(*Options);
  Ip4SwapHeader(Header);
  EFI_STATUS Status =
      mIpSec->ProcessExt(mIpSec, IpSb->Controller, IP_VERSION_4, Header, &Header->Protocol, &OptionBytes, OptionsLen,
                         &Fragments, &FragmentCount, Direction, &IpSecRecycleSignal);
  Ip4SwapHeader(Header);
  *Options = static_cast<const UINT8 *>(OptionBytes);
  if (EFI_ERROR(Status) || (reinterpret_cast<NET_DATA_SPAN *>(Fragments) == Table && FragmentCount == Count)) {
    PoolFree(Table);
    return Status;
  }

  // IPsec's fragments may be the table it was given, changed in place: it is freed only once they are read.
  auto *Returned = reinterpret_cast<NET_DATA_SPAN *>(Fragments);
  if (Direction == EfiIPsecOutBound && TxWrap != nullptr) {
    Status = ReplaceTransmitPacket(TxWrap, Returned, FragmentCount, IpSecRecycleSignal, Packet);
  } else {
    Status = ReplacePacket(Returned, FragmentCount, IpSecRecycleSignal, Packet);
    if (!EFI_ERROR(Status) && Direction == EfiIPsecInBound && !Ip4IpSecClearedHeader(Header)) {
      Status = CarryReceivedHeader(Previous, *Packet, Head, Options, OptionsLen);
      if (EFI_ERROR(Status)) {
        Ip4IpSecGiveBack(*Packet);
        *Packet = Previous;
      }
    }
  }
  PoolFree(Table);
  return Status;
}
