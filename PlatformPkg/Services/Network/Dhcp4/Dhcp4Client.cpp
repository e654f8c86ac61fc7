// The client: DISCOVER, the offers (which the caller's callback may inspect, take or wait past), REQUEST
// and the acknowledgement, each try timed by the service's tick and bounded by the configured tries.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Dhcp4Impl.h"
#include "ServiceDriver.h"

namespace {

constexpr UINT8 kBroadcastMac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr UINT8 kBroadcastIp[4] = {255, 255, 255, 255};
// Source address of a client that has no address yet.
constexpr UINT8 kAnyIp[4] = {0, 0, 0, 0};
// The parameters asked for when the caller names none.
constexpr UINT8 kDefaultParameters[] = {DHCP4_TAG_NETMASK, DHCP4_TAG_ROUTER,   6, 15,
                                        DHCP4_TAG_LEASE,   DHCP4_TAG_SERVER_ID};
// Servers expect a message of at least the old BOOTP size.
constexpr UINT32 kLeastMessage = 300;

// Options the client writes itself; the caller's copies of them are left out.
BOOLEAN IsClientOption(UINT8 Tag) {
  return Tag == DHCP4_TAG_MSG_TYPE || Tag == DHCP4_TAG_REQUEST_IP || Tag == DHCP4_TAG_SERVER_ID;
}

// Length counts the bytes written so far, fixed part included, so it is also where the next option
// goes.
struct MESSAGE_WRITER {
  UINT8 *Bytes;
  UINT32 Length;
  BOOLEAN Full;
};

VOID PutOption(MESSAGE_WRITER &Writer, UINT8 Tag, UINT8 Length, CONST VOID *Data) {
  // An option takes two bytes besides its data, and one more is kept free: a 4-byte address uses 6
  // bytes but needs 7. One that doesn't fit is left out whole, and a shorter one after it may
  // still go in.
  if (Writer.Length + 2u + Length + 1 > DHCP4_MAX_MESSAGE) {
    Writer.Full = TRUE;  // the end option always has room
    return;
  }
  Writer.Bytes[Writer.Length] = Tag;
  Writer.Bytes[Writer.Length + 1] = Length;
  CopyMem(Writer.Bytes + Writer.Length + 2, Data, Length);
  Writer.Length += 2u + Length;
}

// Selected must be set. The result points at the option's tag inside that packet, with the length
// at [1] and the data from [2], and is good only while the packet lives.
CONST UINT8 *SelectedOption(DHCP4_INSTANCE *Instance, UINT8 Tag) {
  CONST UINT8 *Options = nullptr;
  const UINT32 Length = Dhcp4PacketOptions(Instance->Selected, &Options);
  return Dhcp4FindOption(Options, Length, Tag);
}

// Writes a whole message of the given type into Buffer, which must hold DHCP4_MAX_MESSAGE bytes,
// and returns the length to send. A REQUEST takes its address and server from Selected, a RELEASE
// from the lease that OnAck stored.
UINT32 BuildMessage(DHCP4_INSTANCE *Instance, UINT8 Type, UINT8 *Buffer) {
  ZeroMem(Buffer, DHCP4_MAX_MESSAGE);
  auto *Header = reinterpret_cast<EFI_DHCP4_HEADER *>(Buffer);
  Header->OpCode = 1;
  Header->HwType = 1;
  Header->HwAddrLen = 6;
  NetWrite32(reinterpret_cast<UINT8 *>(&Header->Xid), Instance->Xid);
  // Seconds since Dhcp4StartClient, not since this try, because ElapsedTicks is reset only there.
  NetWrite16(reinterpret_cast<UINT8 *>(&Header->Seconds),
             static_cast<UINT16>(Instance->ElapsedTicks / DHCP4_TICKS_PER_SECOND));
  if (Type == DHCP4_MSG_RELEASE) {
    Header->ClientAddr = Instance->ClientAddress;
  } else {
    NetWrite16(reinterpret_cast<UINT8 *>(&Header->Reserved), 0x8000);  // no address yet: answer by broadcast
  }
  CopyMem(Header->ClientHwAddr, Dhcp4ServiceOf(Instance)->Common.StationHw, 6);
  UnalignedWrite32(Buffer + sizeof(EFI_DHCP4_HEADER), DHCP4_MAGIC);
  MESSAGE_WRITER Writer = {Buffer, DHCP4_FIXED_SIZE, FALSE};
  PutOption(Writer, DHCP4_TAG_MSG_TYPE, 1, &Type);
  if (Type == DHCP4_MSG_REQUEST) {
    PutOption(Writer, DHCP4_TAG_REQUEST_IP, 4, Instance->Selected->Dhcp4.Header.YourAddr.Addr);
  } else if (Type == DHCP4_MSG_DISCOVER) {
    const EFI_IPv4_ADDRESS &Wanted = Instance->Config.ClientAddress;
    if ((Wanted.Addr[0] | Wanted.Addr[1] | Wanted.Addr[2] | Wanted.Addr[3]) != 0) {
      PutOption(Writer, DHCP4_TAG_REQUEST_IP, 4, Wanted.Addr);
    }
  }
  if (Type == DHCP4_MSG_REQUEST || Type == DHCP4_MSG_RELEASE) {
    CONST UINT8 *ServerId = nullptr;
    if (Type == DHCP4_MSG_REQUEST) {
      ServerId = SelectedOption(Instance, DHCP4_TAG_SERVER_ID);
    }
    // The +2 steps over tag and length to the address. OnOffer has already refused offers whose
    // server option isn't 4 bytes long.
    PutOption(Writer, DHCP4_TAG_SERVER_ID, 4, ServerId != nullptr ? ServerId + 2 : Instance->ServerAddress.Addr);
  }
  BOOLEAN AskedParameters = FALSE;
  if (Type != DHCP4_MSG_RELEASE) {
    for (UINT32 Index = 0; Index < Instance->Config.OptionCount; Index++) {
      const EFI_DHCP4_PACKET_OPTION *Option = Instance->Config.OptionList[Index];
      if (!IsClientOption(Option->OpCode)) {
        PutOption(Writer, Option->OpCode, Option->Length, Option->Data);
        AskedParameters = AskedParameters || Option->OpCode == DHCP4_TAG_PARA_LIST;
      }
    }
    // The default list is added only when the caller gave none, so the message doesn't carry two.
    if (!AskedParameters) {
      PutOption(Writer, DHCP4_TAG_PARA_LIST, sizeof kDefaultParameters, kDefaultParameters);
    }
  }
  Buffer[Writer.Length++] = DHCP4_TAG_END;
  // The buffer was zeroed, so what follows the end option up to 300 bytes is padding.
  return Writer.Length < kLeastMessage ? kLeastMessage : Writer.Length;
}

// The caller's say on an event, with the packet it concerns; EFI_SUCCESS without a callback.
EFI_STATUS Ask(DHCP4_INSTANCE *Instance, EFI_DHCP4_EVENT Event, EFI_DHCP4_PACKET *Packet) {
  if (Instance->Config.Dhcp4Callback == nullptr) {
    return EFI_SUCCESS;
  }
  return Instance->Config.Dhcp4Callback(&Instance->Protocol, Instance->Config.CallbackContext, Instance->State, Event,
                                        Packet, nullptr);
}

// Builds a message, lets the caller's callback see it and sends it. An error from the callback
// keeps it from going out and is returned like a failed send. A RELEASE is sent without asking.
EFI_STATUS Send(DHCP4_INSTANCE *Instance, UINT8 Type) {
  auto *Message = static_cast<UINT8 *>(PoolAlloc(DHCP4_MAX_MESSAGE));
  auto *Datagram = static_cast<UINT8 *>(PoolAlloc(DHCP4_MAX_MESSAGE + IP4_HEADER_SIZE + UDP_HEADER_SIZE));
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Message != nullptr && Datagram != nullptr) {
    const UINT32 Length = BuildMessage(Instance, Type, Message);
    Status = EFI_SUCCESS;
    const EFI_DHCP4_EVENT Event = Type == DHCP4_MSG_DISCOVER ? Dhcp4SendDiscover : Dhcp4SendRequest;
    if (Type != DHCP4_MSG_RELEASE) {
      // The callback gets a copy; what is sent is Message itself.
      EFI_DHCP4_PACKET *Packet = Dhcp4NewPacket(Message, Length);
      Status = Packet == nullptr ? EFI_OUT_OF_RESOURCES : Ask(Instance, Event, Packet);
      if (Packet != nullptr) {
        PoolFree(Packet);
      }
    }
    if (!EFI_ERROR(Status)) {
      DHCP4_SERVICE *Service = Dhcp4ServiceOf(Instance);
      const BOOLEAN Release = Type == DHCP4_MSG_RELEASE;
      const UINT32 Total = Dhcp4BuildDatagram(Datagram, Release ? Instance->ClientAddress.Addr : kAnyIp,
                                              Release ? Instance->ServerAddress.Addr : kBroadcastIp, Message, Length,
                                              Service->NextIdentification++);
      // A RELEASE goes straight to the server that gave the lease, by the hardware address its
      // acknowledgement came from; the other messages are broadcast.
      Status = MnpLinkSend(&Service->Common.Link, Release ? Instance->ServerMac : kBroadcastMac, ETHER_TYPE_IP4,
                           Datagram, Total);
    }
  }
  if (Message != nullptr) {
    PoolFree(Message);
  }
  if (Datagram != nullptr) {
    PoolFree(Datagram);
  }
  return Status;
}

VOID DropOffers(DHCP4_INSTANCE *Instance) {
  for (UINTN Index = 0; Index < Instance->OfferCount; Index++) {
    // Selected belongs to the client until the exchange ends, so it outlives the offers.
    if (Instance->Offers[Index] != Instance->Selected) {
      PoolFree(Instance->Offers[Index]);
    }
  }
  Instance->OfferCount = 0;
}

VOID BeginTry(DHCP4_INSTANCE *Instance, CONST UINT32 *Timeouts) {
  // Try indexes the list, so the list needs an entry for each configured try. A timeout of 4
  // seconds becomes 4 * DHCP4_TICKS_PER_SECOND ticks.
  Instance->TicksLeft = Timeouts[Instance->Try] * DHCP4_TICKS_PER_SECOND;
}

VOID Discover(DHCP4_INSTANCE *Instance) {
  Instance->State = Dhcp4Selecting;
  BeginTry(Instance, Instance->DiscoverTimeouts);
  // Whatever the cause, a failed send ends the client with EFI_ABORTED. The state is tested
  // because the callback inside Send may already have ended the exchange, which must not be
  // finished twice.
  if (EFI_ERROR(Send(Instance, DHCP4_MSG_DISCOVER)) && Instance->State == Dhcp4Selecting) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
  }
}

VOID RequestSelected(DHCP4_INSTANCE *Instance) {
  Instance->State = Dhcp4Requesting;
  // Requests have their own count and timeouts, so the tries spent on discovery don't shorten
  // them.
  Instance->Try = 0;
  BeginTry(Instance, Instance->RequestTimeouts);
  if (EFI_ERROR(Send(Instance, DHCP4_MSG_REQUEST)) && Instance->State == Dhcp4Requesting) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
  }
}

// Takes ownership of Offer, which must no longer be in Offers. Only EFI_ABORTED from the callback
// stops the request; other answers let it go ahead.
VOID Select(DHCP4_INSTANCE *Instance, EFI_DHCP4_PACKET *Offer) {
  Instance->Selected = Offer;
  DropOffers(Instance);
  if (Ask(Instance, Dhcp4SelectOffer, Offer) == EFI_ABORTED) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
    return;
  }
  RequestSelected(Instance);
}

VOID OnOffer(DHCP4_INSTANCE *Instance, CONST DHCP4_MESSAGE_VIEW &View) {
  CONST UINT8 *ServerId = Dhcp4FindOption(View.Options, View.OptionsLength, DHCP4_TAG_SERVER_ID);
  const auto *Header = reinterpret_cast<CONST EFI_DHCP4_HEADER *>(View.Message);
  // Without a 4-byte server option the request couldn't name its server, and a zero address offers
  // nothing. The zero test works in either byte order.
  if (ServerId == nullptr || ServerId[1] != 4 || UnalignedRead32(&Header->YourAddr) == 0) {
    return;
  }
  EFI_DHCP4_PACKET *Offer = Dhcp4NewPacket(View.Message, View.Length);
  if (Offer == nullptr) {
    return;
  }
  // The answer decides who owns the packet: success passes it to Select, EFI_NOT_READY keeps it in
  // Offers while there is room, and otherwise it is freed here. An offer that is merely declined
  // leaves the client waiting for others.
  const EFI_STATUS Answer = Ask(Instance, Dhcp4RcvdOffer, Offer);
  if (Answer == EFI_SUCCESS) {
    Select(Instance, Offer);
  } else if (Answer == EFI_NOT_READY && Instance->OfferCount < DHCP4_MAX_OFFERS) {
    Instance->Offers[Instance->OfferCount++] = Offer;  // chosen from when the try's time is up
  } else {
    PoolFree(Offer);
    if (Answer == EFI_ABORTED) {
      Dhcp4FinishClient(Instance, EFI_ABORTED);
    }
  }
}

VOID ReadIp(CONST DHCP4_MESSAGE_VIEW &View, UINT8 Tag, EFI_IPv4_ADDRESS *Address) {
  CONST UINT8 *Option = Dhcp4FindOption(View.Options, View.OptionsLength, Tag);
  // A missing or short option reads as 0.0.0.0. From a longer one, such as a list of routers, the
  // first address is taken.
  ZeroMem(Address, sizeof *Address);
  if (Option != nullptr && Option[1] >= 4) {
    CopyMem(Address->Addr, Option + 2, 4);
  }
}

VOID OnAck(DHCP4_INSTANCE *Instance, CONST DHCP4_MESSAGE_VIEW &View, CONST UINT8 *ServerMac) {
  EFI_DHCP4_PACKET *Ack = Dhcp4NewPacket(View.Message, View.Length);
  if (Ack == nullptr) {
    // Nothing has changed yet, so the client stays in Requesting and the tick sends the request
    // again.
    return;
  }
  const auto *Header = reinterpret_cast<CONST EFI_DHCP4_HEADER *>(View.Message);
  Instance->ClientAddress = Header->YourAddr;
  ReadIp(View, DHCP4_TAG_SERVER_ID, &Instance->ServerAddress);
  ReadIp(View, DHCP4_TAG_ROUTER, &Instance->RouterAddress);
  ReadIp(View, DHCP4_TAG_NETMASK, &Instance->SubnetMask);
  EFI_IPv4_ADDRESS Lease;
  ReadIp(View, DHCP4_TAG_LEASE, &Lease);
  // The lease is a 32-bit number of seconds in network order, read through the address helper:
  // bytes 00 01 51 80 give 86400. Without the option it is 0.
  Instance->LeaseTime = NetRead32(Lease.Addr);
  CopyMem(Instance->ServerMac, ServerMac, 6);
  if (Instance->Reply != nullptr) {
    PoolFree(Instance->Reply);
  }
  // The acknowledgement stays here after the exchange ends, until Dhcp4DropPackets or a later one
  // replaces it.
  Instance->Reply = Ack;
  if (Ask(Instance, Dhcp4RcvdAck, Ack) == EFI_ABORTED) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
    return;
  }
  // Set before the next callback, which is given the state and should see the client bound.
  Instance->State = Dhcp4Bound;
  Ask(Instance, Dhcp4BoundCompleted, Ack);
  Dhcp4FinishClient(Instance, EFI_SUCCESS);
}

// Whether the reply names the server the request went to (a reply without the option is taken).
BOOLEAN FromSelectedServer(DHCP4_INSTANCE *Instance, CONST DHCP4_MESSAGE_VIEW &View) {
  CONST UINT8 *Theirs = Dhcp4FindOption(View.Options, View.OptionsLength, DHCP4_TAG_SERVER_ID);
  CONST UINT8 *Ours = SelectedOption(Instance, DHCP4_TAG_SERVER_ID);
  // The length is tested before the bytes are compared, so a malformed server option in the reply
  // never matches.
  return Theirs == nullptr || Ours == nullptr || (Theirs[1] == 4 && CompareMem(Theirs + 2, Ours + 2, 4) == 0);
}

}  // namespace

// Copies Message into a packet of its own, which the caller frees with PoolFree; null when memory
// runs out. The copy is what lets an offer outlive the frame it came in.
EFI_DHCP4_PACKET *Dhcp4NewPacket(IN CONST UINT8 *Message, IN UINT32 Length) {
  // Size covers the whole allocation, Length only the message: with the two 32-bit fields in
  // front, a 300-byte message gives Size 308 and Length 300. A message without options still gets
  // one zero byte in the option area.
  const UINT32 Size = OFFSET_OF(EFI_DHCP4_PACKET, Dhcp4) + (Length > DHCP4_FIXED_SIZE ? Length : DHCP4_FIXED_SIZE + 1);
  auto *Packet = static_cast<EFI_DHCP4_PACKET *>(PoolAllocZero(Size));
  if (Packet != nullptr) {
    Packet->Size = Size;
    Packet->Length = Length;
    CopyMem(&Packet->Dhcp4, Message, Length);
  }
  return Packet;
}

UINT32 Dhcp4PacketOptions(IN EFI_DHCP4_PACKET *Packet, OUT CONST UINT8 **Options) {
  *Options = Packet->Dhcp4.Option;
  // A packet no longer than the fixed part has no options; subtracting there would wrap around.
  return Packet->Length > DHCP4_FIXED_SIZE ? Packet->Length - DHCP4_FIXED_SIZE : 0;
}

// Starts an exchange and returns without waiting for it; frames and ticks carry it on. EFI_SUCCESS
// means only that it was begun: Discover may already have failed, which shows in Finished and
// Result.
EFI_STATUS Dhcp4StartClient(IN DHCP4_INSTANCE *Instance) {
  DHCP4_SERVICE *Service = Dhcp4ServiceOf(Instance);
  EFI_MANAGED_NETWORK_CONFIG_DATA Config = {};
  Config.ProtocolTypeFilter = ETHER_TYPE_IP4;
  Config.EnableUnicastReceive = TRUE;
  Config.EnableBroadcastReceive = TRUE;
  // The link must be configured before the first send. If that fails, the packets of an earlier
  // exchange are still untouched.
  EFI_STATUS Status = MnpLinkConfigure(&Service->Common.Link, &Config);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Dhcp4DropPackets(Instance);
  UINT64 Count = 0;
  gBS->GetNextMonotonicCount(&Count);
  // The multiplier is odd, so counts that differ in their low 32 bits give different ids on one
  // card. The last four bytes of the hardware address set cards with equal counts apart.
  Instance->Xid = static_cast<UINT32>(Count * 2654435761u) ^ UnalignedRead32(Service->Common.StationHw + 2);
  Instance->Try = 0;
  Instance->ElapsedTicks = 0;
  // Reset before Discover, which may finish the client at once and set both again.
  Instance->Finished = FALSE;
  Instance->Result = EFI_NOT_READY;
  Discover(Instance);
  return EFI_SUCCESS;
}

// Ends an exchange either way: frees the packets still in play, records the result, stops the link
// and wakes the waiter. Reply is kept for the caller.
VOID Dhcp4FinishClient(IN DHCP4_INSTANCE *Instance, IN EFI_STATUS Result) {
  DropOffers(Instance);
  if (Instance->Selected != nullptr) {
    PoolFree(Instance->Selected);
    Instance->Selected = nullptr;
  }
  if (EFI_ERROR(Result)) {
    // The failure callback sees the client back in Dhcp4Init and gets no packet. On success the
    // state stays Dhcp4Bound, which frames and ticks ignore.
    Instance->State = Dhcp4Init;
    Ask(Instance, Dhcp4Fail, nullptr);
  }
  Instance->Result = Result;
  Instance->Finished = TRUE;
  MnpLinkConfigure(&Dhcp4ServiceOf(Instance)->Common.Link, nullptr);  // no renewal: nothing more to hear
  if (Instance->CompletionEvent != nullptr) {
    EFI_EVENT Event = Instance->CompletionEvent;
    // Cleared before the signal, so the event is signalled once and a new one set by its handler
    // isn't wiped out.
    Instance->CompletionEvent = nullptr;
    gBS->SignalEvent(Event);
  }
}

VOID Dhcp4DropPackets(IN DHCP4_INSTANCE *Instance) {
  DropOffers(Instance);
  if (Instance->Selected != nullptr) {
    PoolFree(Instance->Selected);
    Instance->Selected = nullptr;
  }
  if (Instance->Reply != nullptr) {
    PoolFree(Instance->Reply);
    Instance->Reply = nullptr;
  }
}

// Entry point for received frames, reached from ReceiveNotify. It checks that a reply belongs to
// the running exchange and passes it on by state, so a late offer during Requesting is dropped.
VOID Dhcp4OnFrame(IN VOID *Context, IN EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData) {
  auto *Service = static_cast<DHCP4_SERVICE *>(Context);
  DHCP4_INSTANCE *Instance = Service->Active;
  DHCP4_MESSAGE_VIEW View;
  if (Instance == nullptr || (Instance->State != Dhcp4Selecting && Instance->State != Dhcp4Requesting) ||
      !Dhcp4ParseDatagram(static_cast<CONST UINT8 *>(RxData->PacketData), RxData->DataLength, &View)) {
    return;
  }
  const auto *Header = reinterpret_cast<CONST EFI_DHCP4_HEADER *>(View.Message);
  // Xid is kept in host order and BuildMessage writes it in network order, so it is read back the
  // same way.
  if (NetRead32(reinterpret_cast<CONST UINT8 *>(&Header->Xid)) != Instance->Xid ||
      CompareMem(Header->ClientHwAddr, Service->Common.StationHw, 6) != 0) {
    return;  // another client's exchange
  }
  if (Instance->State == Dhcp4Selecting && View.Type == DHCP4_MSG_OFFER) {
    OnOffer(Instance, View);
  } else if (Instance->State == Dhcp4Requesting && FromSelectedServer(Instance, View)) {
    if (View.Type == DHCP4_MSG_ACK) {
      OnAck(Instance, View, static_cast<CONST UINT8 *>(RxData->SourceAddress));
    } else if (View.Type == DHCP4_MSG_NAK) {
      EFI_DHCP4_PACKET *Nak = Dhcp4NewPacket(View.Message, View.Length);
      if (Nak != nullptr) {
        // The callback's answer isn't used: a refused request can't go on.
        Ask(Instance, Dhcp4RcvdNak, Nak);
        PoolFree(Nak);
      }
      // FromSelectedServer needed the offer until now. It is cleared as well as freed so that a
      // later Dhcp4FinishClient doesn't free it again.
      PoolFree(Instance->Selected);
      Instance->Selected = nullptr;
      // Refused: start over, on the tries of discovery.
      if (++Instance->Try >= Instance->Config.DiscoverTryCount) {
        Dhcp4FinishClient(Instance, EFI_NO_RESPONSE);
      } else {
        Discover(Instance);
      }
    }
  }
}

// Drives the timeouts. Ticks count only while an offer or an acknowledgement is awaited.
VOID EFIAPI Dhcp4Tick(IN EFI_EVENT, IN VOID *Context) {
  auto *Service = static_cast<DHCP4_SERVICE *>(Context);
  DHCP4_INSTANCE *Instance = Service->Active;
  if (Instance == nullptr || (Instance->State != Dhcp4Selecting && Instance->State != Dhcp4Requesting)) {
    return;
  }
  Instance->ElapsedTicks++;
  if (--Instance->TicksLeft != 0) {
    return;
  }
  if (Instance->State == Dhcp4Selecting) {
    if (Instance->OfferCount != 0) {
      EFI_DHCP4_PACKET *First = Instance->Offers[0];
      // The first offer received wins. The last one fills its place, so A, B, C becomes C, B, and
      // Select then frees those two without touching A.
      Instance->Offers[0] = Instance->Offers[--Instance->OfferCount];
      Select(Instance, First);
    } else if (++Instance->Try >= Instance->Config.DiscoverTryCount) {
      Dhcp4FinishClient(Instance, EFI_TIMEOUT);
    } else {
      Discover(Instance);
    }
    return;
  }
  // With RequestTryCount 3 the request goes out at Try 0, 1 and 2; the third timeout makes Try 3
  // and ends the client.
  if (++Instance->Try >= Instance->Config.RequestTryCount) {
    Dhcp4FinishClient(Instance, EFI_TIMEOUT);
    return;
  }
  BeginTry(Instance, Instance->RequestTimeouts);
  if (EFI_ERROR(Send(Instance, DHCP4_MSG_REQUEST)) && Instance->State == Dhcp4Requesting) {
    Dhcp4FinishClient(Instance, EFI_ABORTED);
  }
}

// Uses the addresses OnAck stored. Dhcp4FinishClient stopped the link, so it must be configured
// again before this call.
EFI_STATUS Dhcp4SendRelease(IN DHCP4_INSTANCE *Instance) {
  return Send(Instance, DHCP4_MSG_RELEASE);
}
