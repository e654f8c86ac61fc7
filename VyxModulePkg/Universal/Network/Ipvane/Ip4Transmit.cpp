// A child's transmit: the token's checks, the header it describes (for a raw-data child, the one its data
// starts with), and the wrap whose packet carries the caller's fragments until the last frame is done.
#include <Library/BaseMemoryLib.h>
#include <Library/DpcLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4Instance.h"
#include "Ip4Option.h"

// Runs as the free callback of the packet built by PacketOverData, so releasing that packet is
// what completes a token. Nothing may use the wrap afterwards.
VOID EFIAPI Ip4FreeTxToken(VOID *Context) {
  auto *Wrap = static_cast<IP4_TXTOKEN_WRAP *>(Context);
  if (Wrap->IpSecRecycleSignal != nullptr) {
    gBS->SignalEvent(Wrap->IpSecRecycleSignal);
  }
  NET_KEY_MAP_ITEM *Item = NetMapFindByKey(&Wrap->IpInstance->TxTokens, Wrap->Token);
  // The token is missing from the map when appending it failed. It is removed before the event is
  // signalled, so the caller's notification can submit the same token again.
  if (Item != nullptr) {
    NetMapDropItem(&Wrap->IpInstance->TxTokens, Item, nullptr);
  }
  // Sent is false when the submission failed; the caller then learns of it from the returned
  // status and gets no event.
  if (Wrap->Sent) {
    gBS->SignalEvent(Wrap->Token->Event);
    DispatchQueuedDpcs();
  }
  PoolFree(Wrap);
}

namespace {

// What a datagram goes out with: its header in host order, its options and gateway, and how many bytes at
// the start of the caller's data are that header (a raw-data child's).
struct IP4_OUTGOING {
  IP4_HEADER Head;
  const UINT8 *Options;
  UINT32 OptLen;
  IP4_ADDR Gateway;
  // Stays 0 for a normal child, whose data holds no header.
  UINT32 HeaderBytes;
};

VOID OnTransmitDone(IP4_PROTOCOL_INSTANCE *, NET_PACKET *Packet, EFI_STATUS IoStatus, UINT32, VOID *Context) {
  auto *Wrap = static_cast<IP4_TXTOKEN_WRAP *>(Context);
  // The status must be stored before the packet is freed, since that release can signal the
  // token's event and free the wrap.
  Wrap->Token->Status = IoStatus;
  NetBufferFree(Packet);
}

// The caller's fragment table has the layout of a span table.
NET_DATA_SPAN *SpansOf(EFI_IP4_TRANSMIT_DATA *TxData) {
  static_assert(sizeof(NET_DATA_SPAN) == sizeof(EFI_IP4_FRAGMENT_DATA));
  return reinterpret_cast<NET_DATA_SPAN *>(reinterpret_cast<UINT8 *>(TxData) +
                                           OFFSET_OF(EFI_IP4_TRANSMIT_DATA, FragmentTable));
}

// Checks the token without looking at addresses or options, so it serves both kinds of child.
// Later code relies on it for at least one fragment, each with a pointer and a nonzero length.
EFI_STATUS CheckFragments(const EFI_IP4_COMPLETION_TOKEN *Token) {
  if (Token == nullptr || Token->Event == nullptr || Token->Packet.TxData == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_IP4_TRANSMIT_DATA *TxData = Token->Packet.TxData;
  if (TxData->TotalDataLength == 0 || TxData->FragmentCount == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (TxData->TotalDataLength > IP4_MAX_PACKET_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  const NET_DATA_SPAN *Spans = SpansOf(TxData);
  // Summed in 64 bits so that lengths cannot wrap: 0xFFFFFFFF and 101 would add up to 100 in 32
  // bits and match a total of 100.
  UINT64 Total = 0;
  for (UINT32 Index = 0; Index < TxData->FragmentCount; Index++) {
    if (Spans[Index].Bulk == nullptr || Spans[Index].Len == 0) {
      return EFI_INVALID_PARAMETER;
    }
    Total += Spans[Index].Len;
  }
  return Total == TxData->TotalDataLength ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// The header fields a normal child's token may name: options, and the override's source and gateway.
EFI_STATUS CheckHeaderFields(const IP4_PROTOCOL_INSTANCE *IpInstance, const EFI_IP4_TRANSMIT_DATA *TxData) {
  if (TxData->OptionsLength != 0 &&
      (TxData->OptionsLength > IP4_MAX_OPTIONS || TxData->OptionsBuffer == nullptr ||
       !Ip4CheckOptions(static_cast<const UINT8 *>(TxData->OptionsBuffer), TxData->OptionsLength, FALSE))) {
    return EFI_INVALID_PARAMETER;
  }
  const IP4_LINK_INTERFACE *IpIf = IpInstance->Interface;
  if (const EFI_IP4_OVERRIDE_DATA *Override = TxData->OverrideData) {
    const IP4_ADDR Src = NetIp4FromAddress(Override->SourceAddress);
    const IP4_ADDR Gateway = NetIp4FromAddress(Override->GatewayAddress);
    // The source must be a class A, B or C address that is not a broadcast on this interface.
    if (NetGetAddressClass(Src) > IP4_ADDR_CLASSC || Src == IP4_ALLONE_ADDRESS ||
        Ip4GetCastType(Src, IpIf) >= IP4_SUBNET_BROADCAST) {
      return EFI_INVALID_PARAMETER;
    }
    if (Gateway != 0 &&
        (NetGetAddressClass(Gateway) > IP4_ADDR_CLASSC || ((Gateway ^ IpIf->Ip) & IpIf->SubnetMask) != 0 ||
         Ip4GetCastType(Gateway, IpIf) >= IP4_SUBNET_BROADCAST)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // Options fill whole 4-byte words in the header, so 5 bytes of options take 8.
  const UINT32 HeadLen = IP4_MIN_HEADLEN + ((TxData->OptionsLength + 3) & ~3U);
  if (HeadLen > IP4_MAX_HEADLEN || HeadLen + TxData->TotalDataLength > IP4_MAX_PACKET_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  return EFI_SUCCESS;
}

// Expects CheckHeaderFields to have passed and Out to be zeroed: without override data, Gateway
// keeps its 0.
EFI_STATUS DescribeNormal(const IP4_PROTOCOL_INSTANCE *IpInstance, EFI_IP4_TRANSMIT_DATA *TxData, IP4_OUTGOING *Out) {
  const EFI_IP4_CONFIG_DATA &Config = IpInstance->ConfigData;
  IP4_HEADER &Head = Out->Head;
  Head.Dst = NetIp4FromAddress(TxData->DestinationAddress);
  BOOLEAN DontFragment;
  if (const EFI_IP4_OVERRIDE_DATA *Override = TxData->OverrideData) {
    Head.Protocol = Override->Protocol;
    Head.Tos = Override->TypeOfService;
    Head.Ttl = Override->TimeToLive;
    DontFragment = Override->DoNotFragment;
    Head.Src = NetIp4FromAddress(Override->SourceAddress);
    Out->Gateway = NetIp4FromAddress(Override->GatewayAddress);
  } else {
    Head.Protocol = Config.DefaultProtocol;
    Head.Tos = Config.TypeOfService;
    Head.Ttl = Config.TimeToLive;
    DontFragment = Config.DoNotFragment;
    Head.Src = IpInstance->Interface->Ip;
  }
  Head.Fragment = DontFragment ? IP4_HEAD_DF_MASK : 0;
  Out->Options = static_cast<const UINT8 *>(TxData->OptionsBuffer);
  Out->OptLen = TxData->OptionsLength;
  const UINT32 Padded = (TxData->OptionsLength + 3) & ~3U;
  // A datagram that may not be fragmented is refused here if its padded options and data exceed
  // MaxPacketSize.
  if (DontFragment && Padded + TxData->TotalDataLength > IpInstance->Service->MaxPacketSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  return EFI_SUCCESS;
}

// A raw-data child's datagram starts with its header, which must lie whole in the first fragment and forbid
// fragmenting; the options are the bytes behind its fixed part.
EFI_STATUS DescribeRaw(const IP4_PROTOCOL_INSTANCE *IpInstance, EFI_IP4_TRANSMIT_DATA *TxData, IP4_OUTGOING *Out) {
  const NET_DATA_SPAN &First = SpansOf(TxData)[0];
  if (First.Len < IP4_MIN_HEADLEN) {
    return EFI_INVALID_PARAMETER;
  }
  // Works on a copy, so swapping the byte order leaves the caller's header as it was.
  CopyMem(&Out->Head, First.Bulk, sizeof(IP4_HEADER));
  const UINT32 HeadLen = Ip4HeaderLength(&Out->Head);
  // The length comes from the caller's own header, so it is bounded before it is used as an
  // offset. A header with no data behind it is refused too.
  if (HeadLen < IP4_MIN_HEADLEN || HeadLen > First.Len || TxData->TotalDataLength == HeadLen) {
    return EFI_INVALID_PARAMETER;
  }
  Ip4SwapHeader(&Out->Head);
  if ((Out->Head.Fragment & IP4_HEAD_DF_MASK) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (TxData->TotalDataLength > IpInstance->Service->MaxPacketSize) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // Points into the caller's first fragment; nothing is copied here.
  Out->Options = First.Bulk + IP4_MIN_HEADLEN;
  Out->OptLen = HeadLen - IP4_MIN_HEADLEN;
  Out->HeaderBytes = HeadLen;
  return EFI_SUCCESS;
}

// A packet over the caller's data behind its first HeaderBytes bytes; the caller's table is left as it was.
NET_PACKET *PacketOverData(EFI_IP4_TRANSMIT_DATA *TxData, UINT32 HeaderBytes, IP4_TXTOKEN_WRAP *Wrap) {
  NET_DATA_SPAN *Spans = SpansOf(TxData);
  UINT32 Count = TxData->FragmentCount;
  // The header fills the first fragment exactly, so that span is skipped rather than passed on
  // empty. DescribeRaw has refused a datagram that is all header, so at least one span remains.
  if (HeaderBytes == Spans[0].Len) {
    return NetBufferFromFragments(Spans + 1, Count - 1, IP4_MAX_HEADLEN, 0, Ip4FreeTxToken, Wrap);
  }
  const NET_DATA_SPAN Saved = Spans[0];
  // With a first fragment of 100 bytes and a 20-byte header, the span becomes 80 bytes starting at
  // offset 20. It is put back below whether or not the packet could be built.
  Spans[0] = {Saved.Len - HeaderBytes, Saved.Bulk + HeaderBytes};
  NET_PACKET *Packet = NetBufferFromFragments(Spans, Count, IP4_MAX_HEADLEN, 0, Ip4FreeTxToken, Wrap);
  Spans[0] = Saved;
  return Packet;
}

}  // namespace

// Success means the outcome arrives later through the token's status and event; an error means the
// token was not taken and its event stays unsignalled.
EFI_STATUS Ip4TransmitToken(IP4_PROTOCOL_INSTANCE *IpInstance, EFI_IP4_COMPLETION_TOKEN *Token) {
  const BOOLEAN RawData = IpInstance->ConfigData.RawData;
  EFI_STATUS Status = CheckFragments(Token);
  if (!EFI_ERROR(Status) && !RawData) {
    Status = CheckHeaderFields(IpInstance, Token->Packet.TxData);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The map is searched by token, so a token in flight cannot be entered twice.
  if (Ip4TokenKnown(&IpInstance->TxTokens, Token)) {
    return EFI_ACCESS_DENIED;
  }
  EFI_IP4_TRANSMIT_DATA *TxData = Token->Packet.TxData;
  IP4_OUTGOING Out{};
  Status = RawData ? DescribeRaw(IpInstance, TxData, &Out) : DescribeNormal(IpInstance, TxData, &Out);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  auto *Wrap = static_cast<IP4_TXTOKEN_WRAP *>(PoolAllocZero(sizeof(IP4_TXTOKEN_WRAP)));
  if (Wrap == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Wrap->IpInstance = IpInstance;
  Wrap->Token = Token;
  // Microseconds rounded up to whole seconds: 1 gives 1, 1500000 gives 2 and 0 stays 0. Widening
  // first keeps the addition from wrapping.
  Wrap->Life = INTN((UINT64(IpInstance->ConfigData.TransmitTimeout) + 999999) / 1000000);
  Wrap->Packet = PacketOverData(TxData, Out.HeaderBytes, Wrap);
  if (Wrap->Packet == nullptr) {
    // There is no packet whose release would free the wrap, so it is freed directly.
    PoolFree(Wrap);
    return EFI_OUT_OF_RESOURCES;
  }
  Token->Status = EFI_NOT_READY;
  Status = NetMapAppend(&IpInstance->TxTokens, Token, Wrap);
  if (EFI_ERROR(Status)) {
    // Freeing the packet also frees the wrap through Ip4FreeTxToken; a PoolFree here would free it
    // twice.
    NetBufferFree(Wrap->Packet);
    return Status;
  }
  // Set before sending because completion reads it and frees the wrap. After a successful send the
  // wrap may be gone, so only the error path touches it.
  Wrap->Sent = TRUE;
  Status = Ip4SendDatagram(IpInstance->Service, IpInstance, Wrap->Packet, &Out.Head, Out.Options, Out.OptLen,
                           Out.Gateway, OnTransmitDone, Wrap);
  if (EFI_ERROR(Status)) {
    // The packet is still ours on an error. Clearing Sent first lets its release take the token
    // out of the map without signalling the event.
    Wrap->Sent = FALSE;
    NetBufferFree(Wrap->Packet);
  }
  return Status;
}
