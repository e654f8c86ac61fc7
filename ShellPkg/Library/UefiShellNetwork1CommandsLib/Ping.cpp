// ping: ICMP echo requests to one target through an IPv4 child on a configured interface, one a second,
// replies matched by sequence number and send tick, and a summary of loss and round trips.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Ip4Config2.h>

#include "Network1Commands.h"

namespace {

constexpr CONST CHAR16 *kName = u"ping";
// Marks a run's state; the send timer's and the reply's callbacks check it before they use their
// context.
constexpr UINT32 PING_SIGNATURE = NetSignature('P', 'i', 'n', 'g');
constexpr UINT32 kRequestLife = 5000;  // ms

// The IPv6 stack's service binding: this system has none, so an IPv6 run finds no interface.
constinit EFI_GUID gIp6ServiceBindingGuid = {
    0xec835dd3, 0xfe0f, 0x617b, {0xa6, 0x21, 0xb3, 0x50, 0xc3, 0xe1, 0x33, 0x88}};

// The null name ends the table. -_s is a second spelling of -s, which RunPing reads when -s gives
// no value.
constexpr SHELL_FLAG_ITEM kPingFlags[] = {{u"-l", ShellFlagValue},    {u"-n", ShellFlagValue},
                                          {u"-s", ShellFlagValue},    {u"-_s", ShellFlagValue},
                                          {u"-_ip6", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

// One echo request in flight. Token, transmit data and message share a single allocation, because
// the IPv4 driver refers to all three until the token completes or is cancelled. While pending, it
// is owned by the PendingRequests list.
struct PING_REQUEST {
  EFI_LIST_ENTRY Link;
  UINT16 Sequence;
  UINT32 SendTick;
  EFI_IP4_COMPLETION_TOKEN Token;
  EFI_IP4_TRANSMIT_DATA TxData;
  UINT8 Message[];  // DataSize bytes
};

// Everything one run shares between Run and its event callbacks. It starts zeroed, and CleanUp
// relies on that: a null handle, event or protocol pointer means that the step was not reached.
struct PING_RUN_STATE {
  UINT32 Signature;
  EFI_HANDLE InterfaceHandle;
  EFI_HANDLE ChildHandle;
  EFI_EVENT SendTimer;
  // Milliseconds per tick as measured by MeasureTick; elapsed time is ticks times this value.
  UINT32 TickLength;
  volatile UINT32 TickCount;
  EFI_EVENT TickTimer;
  // EFI_NOT_READY keeps the loop in Run going; another value, set by a callback or by a user
  // break, ends it.
  volatile EFI_STATUS LoopStatus;
  EFI_LIST_ENTRY PendingRequests;
  // Counts answered and timed-out requests together, so the replies received are Completed -
  // TimedOut.
  UINT16 Completed;
  // Requests accepted by Transmit; the next sequence number is one more.
  UINT16 Sent;
  UINT64 RoundTripTotal, RoundTripLeast, RoundTripMost;
  UINT32 RequestCount;
  // Size of the whole ICMP message, its 8-byte header included. The minimum of 16 leaves room for
  // the tick in bytes 8 to 11.
  UINT32 DataSize;
  EFI_IP4_PROTOCOL *Ip4;
  EFI_IPv4_ADDRESS LocalAddress, TargetAddress;
  EFI_IP4_COMPLETION_TOKEN ReceiveToken;
  UINT16 TimedOut;
  // Borrowed from the argument package, so CleanUp does not free it.
  CONST CHAR16 *TargetText;
};

PING_REQUEST *RequestOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<PING_REQUEST *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(PING_REQUEST, Link));
}

// The ones' complement sum of the message's words in memory order, an odd last byte as the low byte.
UINT16 PingChecksum(const UINT8 *Buffer, UINT32 Length) {
  // 32 bits suffice: the largest message, 32768 bytes, adds up to 16384 words of at most 0xFFFF,
  // which stays below 2^30.
  UINT32 Sum = 0;
  for (UINT32 Index = 0; Index + 1 < Length; Index += 2) {
    Sum += UINT32(Buffer[Index]) | UINT32(Buffer[Index + 1]) << 8;
  }
  if ((Length & 1) != 0) {
    Sum += Buffer[Length - 1];
  }
  // The carries are folded in twice, because the first fold can carry again: 0x2FFFE gives 0xFFFE
  // + 2 = 0x10000, and the second fold makes that 1.
  Sum = (Sum & 0xFFFF) + (Sum >> 16);
  return UINT16((Sum & 0xFFFF) + (Sum >> 16));
}

// Runs at TPL_NOTIFY, so ticks go on being counted while the TPL_CALLBACK handlers work. Counter
// is either the run's TickCount or MeasureTick's local.
VOID EFIAPI PingOnTick(EFI_EVENT, VOID *Counter) {
  auto *Ticks = static_cast<volatile UINT32 *>(Counter);
  *Ticks = *Ticks + 1;
}
// Transmit needs an event in its token, but a finished send calls for no action: the request stays
// pending until its reply or its timeout.
VOID EFIAPI PingOnSent(EFI_EVENT, VOID *) {}

// The request must be off the pending list first, since its link lies in the memory freed here.
VOID PingFreeRequest(PING_REQUEST *Request) {
  if (Request->Token.Event != nullptr) {
    gBS->CloseEvent(Request->Token.Event);
  }
  PoolFree(Request);
}

// Builds, lists and transmits the next request. Sent rises only on success, so a failed send
// leaves no trace and the next attempt uses the same sequence number.
EFI_STATUS PingSendRequest(PING_RUN_STATE *Private) {
  auto *Request = static_cast<PING_REQUEST *>(PoolAllocZero(sizeof(PING_REQUEST) + Private->DataSize));
  if (Request == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Request->SendTick = Private->TickCount;
  Request->Sequence = UINT16(Private->Sent + 1);
  UINT8 *Message = Request->Message;
  // Type 8 is an echo request. Code, checksum and identifier stay zero from the allocation, and
  // the checksum field has to be zero while the sum is taken.
  Message[0] = 8;
  // Sequence and tick are written low byte first, the order in which PingOnReply reads them back.
  Message[6] = UINT8(Request->Sequence);
  Message[7] = UINT8(Request->Sequence >> 8);
  for (int Byte = 0; Byte < 4; Byte++) {
    Message[8 + Byte] = UINT8(Request->SendTick >> (8 * Byte));
  }
  // For sequence 1 at tick 0 the words are 0x0008 and 0x0001, the sum is 9 and its complement
  // 0xFFF6, stored as F6 FF.
  const UINT16 Sum = UINT16(~PingChecksum(Message, Private->DataSize));
  Message[2] = UINT8(Sum);
  Message[3] = UINT8(Sum >> 8);
  EFI_IP4_TRANSMIT_DATA &TxData = Request->TxData;
  TxData.DestinationAddress = Private->TargetAddress;
  TxData.TotalDataLength = Private->DataSize;
  TxData.FragmentCount = 1;
  TxData.FragmentTable[0] = {Private->DataSize, Message};
  // An error status stands for a send still under way; the timeout sweep cancels the token if it
  // finds one here.
  Request->Token.Status = EFI_ABORTED;
  Request->Token.Packet.TxData = &TxData;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PingOnSent, nullptr, &Request->Token.Event))) {
    Request->Token.Event = nullptr;
    PingFreeRequest(Request);
    return EFI_OUT_OF_RESOURCES;
  }
  // Listed before Transmit, so a reply handled before that call returns already finds its request.
  // A failed send must therefore be unlinked before it is freed.
  InsertEntryAtTail(&Private->PendingRequests, &Request->Link);
  const EFI_STATUS Status = Private->Ip4->Transmit(Private->Ip4, &Request->Token);
  if (EFI_ERROR(Status)) {
    RemoveListEntry(&Request->Link);
    PingFreeRequest(Request);
    return Status;
  }
  Private->Sent++;
  return EFI_SUCCESS;
}

// Fires once a second: sends the next request if some are left, then drops those that have waited
// too long.
VOID EFIAPI PingOnSendTimer(EFI_EVENT, VOID *Context) {
  auto *Private = static_cast<PING_RUN_STATE *>(Context);
  if (Private->Signature != PING_SIGNATURE) {
    Private->LoopStatus = EFI_NOT_FOUND;
    return;
  }
  // A failure is reported only once a request has gone out. Sent + 1 is the sequence number that
  // failed, and the next firing tries it again.
  if (Private->Sent < Private->RequestCount && EFI_ERROR(PingSendRequest(Private)) && Private->Sent != 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_SEND_REQUEST, gShellNetwork1HiiHandle, Private->Sent + 1);
  }
  // Next is fetched before the body runs, because the body may free the current request.
  for (EFI_LIST_ENTRY *Link = Private->PendingRequests.ForwardLink, *Next = Link->ForwardLink;
       Link != &Private->PendingRequests; Link = Next, Next = Link->ForwardLink) {
    PING_REQUEST *Request = RequestOf(Link);
    // The first test keeps the unsigned subtraction from wrapping. A request aged exactly 5000 ms
    // is kept; with 1-ms ticks it expires from 5001 on, at the next firing of the timer.
    if (Request->SendTick > Private->TickCount ||
        (Private->TickCount - Request->SendTick) * Private->TickLength <= kRequestLife) {
      continue;
    }
    // The driver must let go of an unfinished token before its memory is freed.
    if (EFI_ERROR(Request->Token.Status)) {
      Private->Ip4->Cancel(Private->Ip4, &Request->Token);
    }
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_TIMEOUT, gShellNetwork1HiiHandle, Request->Sequence);
    RemoveListEntry(Link);
    PingFreeRequest(Request);
    Private->Completed++;
    Private->TimedOut++;
    // With the last request timed out no reply will end the run, so it ends here; Run still prints
    // the summary.
    if (IsListEmpty(&Private->PendingRequests) && Private->Sent == Private->RequestCount) {
      Private->LoopStatus = EFI_TIMEOUT;
    }
  }
}

// The reply's bytes at Offset of the received fragments.
bool ReadReply(const EFI_IP4_RECEIVE_DATA *RxData, UINT32 Offset, UINT8 *Out, UINT32 Size) {
  UINT32 Passed = 0;
  for (UINT32 Index = 0; Index < RxData->FragmentCount && Size != 0; Index++) {
    const EFI_IP4_FRAGMENT_DATA &Fragment = RxData->FragmentTable[Index];
    // Passed is where this fragment starts in the message. For 12 bytes from offset 0 over two
    // 8-byte fragments, the first gives 8, then Passed and Offset are both 8 and the second gives
    // its first 4.
    while (Size != 0 && Offset - Passed < Fragment.FragmentLength && Offset >= Passed) {
      *Out++ = static_cast<const UINT8 *>(Fragment.FragmentBuffer)[Offset - Passed];
      Offset++;
      Size--;
    }
    Passed += Fragment.FragmentLength;
  }
  // False when the fragments ran out before Size bytes were copied.
  return Size == 0;
}

VOID EFIAPI PingOnReply(EFI_EVENT, VOID *Context) {
  auto *Private = static_cast<PING_RUN_STATE *>(Context);
  // A cancelled receive signals this event too, but with no data attached; the null check catches
  // that case.
  if (Private == nullptr || Private->LoopStatus == EFI_ABORTED || Private->Signature != PING_SIGNATURE ||
      Private->ReceiveToken.Packet.RxData == nullptr) {
    return;
  }
  EFI_IP4_RECEIVE_DATA *RxData = Private->ReceiveToken.Packet.RxData;
  UINT8 Head[12] = {};
  // Replies to a multicast ping carry the address of the host that answers, not the target's, so
  // the source is not compared for 224 to 239.
  const bool Multicast = Private->TargetAddress.Addr[0] >= 224 && Private->TargetAddress.Addr[0] <= 239;
  // Type 0 with code 0 is an echo reply. ICMP errors, which the configuration lets through, and
  // packets of another length are skipped and simply lead to the next Receive.
  if (RxData->DataLength == Private->DataSize && ReadReply(RxData, 0, Head, sizeof(Head)) && Head[0] == 0 &&
      Head[1] == 0 && (Multicast || CompareMem(&RxData->Header->SourceAddress, &Private->TargetAddress, 4) == 0)) {
    const UINT16 Sequence = UINT16(Head[6] | Head[7] << 8);
    const UINT32 SendTick = UINT32(Head[8]) | UINT32(Head[9]) << 8 | UINT32(Head[10]) << 16 | UINT32(Head[11]) << 24;
    for (EFI_LIST_ENTRY *Link = Private->PendingRequests.ForwardLink; Link != &Private->PendingRequests;
         Link = Link->ForwardLink) {
      PING_REQUEST *Request = RequestOf(Link);
      // Both values must agree. A duplicate or a reply after the timeout finds its request gone
      // from the list and is not counted.
      if (Request->Sequence != Sequence || Request->SendTick != SendTick) {
        continue;
      }
      Private->Completed++;
      RemoveListEntry(Link);
      PingFreeRequest(Request);
      // Sent at tick 100 and answered at 103 with 1-ms ticks gives 3, shown as 3~4ms because the
      // true time can lie anywhere within the last tick.
      const UINT32 RoundTrip =
          SendTick <= Private->TickCount ? (Private->TickCount - SendTick) * Private->TickLength : 0;
      Private->RoundTripTotal += RoundTrip;
      Private->RoundTripLeast = RoundTrip < Private->RoundTripLeast ? RoundTrip : Private->RoundTripLeast;
      Private->RoundTripMost = RoundTrip > Private->RoundTripMost ? RoundTrip : Private->RoundTripMost;
      // The reply's own time to live, which the IPv4 header carries.
      ShellPrintHiiAt(-1, -1, nullptr, STR_PING_REPLY_INFO, gShellNetwork1HiiHandle, Private->DataSize,
                      Private->TargetText, Sequence, RxData->Header->TimeToLive, RoundTrip,
                      RoundTrip + Private->TickLength);
      break;
    }
  }
  // One Receive delivers one packet, so the token is armed again while requests remain. The buffer
  // goes back to the driver first, hence RxData must not be read after the signal, and the pointer
  // is cleared so that a later cancel shows no stale packet.
  if (Private->Completed < Private->RequestCount) {
    gBS->SignalEvent(RxData->RecycleSignal);
    Private->ReceiveToken.Status = EFI_ABORTED;
    Private->ReceiveToken.Packet.RxData = nullptr;
    const EFI_STATUS Status = Private->Ip4->Receive(Private->Ip4, &Private->ReceiveToken);
    if (EFI_ERROR(Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_PING_RECEIVE, gShellNetwork1HiiHandle, Status);
      Private->LoopStatus = EFI_ABORTED;
    }
    return;
  }
  Private->LoopStatus = EFI_SUCCESS;
  gBS->SignalEvent(RxData->RecycleSignal);
}

// The length of the 1-ms timer's tick in Stall milliseconds; 0 when it cannot be measured.
UINT32 MeasureTick() {
  volatile UINT32 Counter = 0;
  EFI_EVENT Timer = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, PingOnTick, const_cast<UINT32 *>(&Counter),
                                 &Timer))) {
    return 0;
  }
  // Holds off TPL_CALLBACK handlers, which would stretch the measurement, while the TPL_NOTIFY
  // tick still gets through.
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  UINT32 Stalls = 0;
  // Timer periods are in units of 100 ns, so 10000 is 1 ms. The loop waits for ten ticks, and the
  // guard ends it after 100000 stalls if the timer hardly runs.
  if (!EFI_ERROR(gBS->SetTimer(Timer, TimerPeriodic, 10000))) {
    for (UINT32 Guard = 0; Counter <= 9 && Guard < 100000; Guard++) {
      gBS->Stall(1000);
      Stalls++;
    }
  }
  gBS->RestoreTPL(OldTpl);
  gBS->SetTimer(Timer, TimerCancel, 0);
  // The callback writes to a local variable, so the event must be gone before this function
  // returns.
  gBS->CloseEvent(Timer);
  if (Counter == 0) {
    return 0;
  }
  // Rounded, and at least one: a timer that ticks a little fast against Stall is still a 1-ms timer.
  const UINT32 Length = (Stalls + Counter / 2) / Counter;
  // Ten ticks in 100 stalls give (100 + 5) / 10 = 10 ms a tick; ten ticks in 4 stalls give 0,
  // raised to 1.
  return Length == 0 ? 1 : Length;
}

bool IsLinkLocal(const EFI_IPv4_ADDRESS &Address) {
  return Address.Addr[0] == 169 && Address.Addr[1] == 254 && Address.Addr[2] >= 1 && Address.Addr[2] <= 254;
}

// The interface to send from: the one with the source address, or the first configured one with media.
SHELL_STATUS ChooseInterface(PING_RUN_STATE *Private, bool Ip6) {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, Ip6 ? &gIp6ServiceBindingGuid : &gEfiIp4ServiceBindingProtocolGuid,
                                        nullptr, &Count, &Handles)) ||
      Count == 0 || Handles == nullptr) {
    return SHELL_ACCESS_DENIED;
  }
  const bool NoSource = NetIp4FromAddress(Private->LocalAddress) == 0;
  SHELL_STATUS Result = SHELL_ACCESS_DENIED;
  // A link-local target could sit behind any interface and its address does not tell which, so the
  // user has to name the source.
  if (NoSource && IsLinkLocal(Private->TargetAddress)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_REQUIRE_SOURCE, gShellNetwork1HiiHandle);
    gBS->FreePool(Handles);
    return SHELL_ACCESS_DENIED;
  }
  bool Found = false, Failed = false;
  for (UINTN Index = 0; Index < Count && !Found && !Failed; Index++) {
    // Media is checked only when the choice is free; an interface picked by its address is taken
    // with or without a link.
    if (NoSource) {
      EFI_STATUS MediaState = EFI_SUCCESS;
      NetMediaStateWithTimeout(Handles[Index], 0, &MediaState);
      if (MediaState != EFI_SUCCESS) {
        continue;
      }
    }
    EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
    VOID *Service = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiIp4ServiceBindingProtocolGuid, &Service)) ||
        EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2))) {
      // Failed ends the search and also suppresses the "no interface" message, whereas continue
      // merely passes over this interface.
      Failed = true;
      break;
    }
    UINTN Size = 0;
    // The first call, with size 0, asks how much room the data needs. EFI_NOT_STARTED marks an
    // interface without a configuration, which is skipped.
    EFI_STATUS Status = Config2->GetData(Config2, Ip4Config2DataTypeInterfaceInfo, &Size, nullptr);
    if (Status == EFI_NOT_STARTED) {
      continue;
    }
    auto *Info =
        Status == EFI_BUFFER_TOO_SMALL ? static_cast<EFI_IP4_CONFIG2_INTERFACE_INFO *>(PoolAllocZero(Size)) : nullptr;
    if (Info != nullptr) {
      Status = Config2->GetData(Config2, Ip4Config2DataTypeInterfaceInfo, &Size, Info);
    }
    if (Info == nullptr || EFI_ERROR(Status)) {
      // The one silent case is a failed allocation: Info is null while Status still says
      // EFI_BUFFER_TOO_SMALL.
      if (Status != EFI_BUFFER_TOO_SMALL || Info != nullptr) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_PING_GETDATA, gShellNetwork1HiiHandle, Status);
      }
      if (Info != nullptr) {
        PoolFree(Info);
      }
      Failed = true;
      break;
    }
    const IP4_ADDR Station = NetIp4FromAddress(Info->StationAddress);
    Found = NoSource ? Station != 0 && !IsLinkLocal(Info->StationAddress)
                     : Station == NetIp4FromAddress(Private->LocalAddress);
    if (Found) {
      Private->InterfaceHandle = Handles[Index];
    }
    PoolFree(Info);
  }
  gBS->FreePool(Handles);
  if (Found) {
    Result = SHELL_SUCCESS;
  } else if (!Failed) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_NO_INTERFACE, gShellNetwork1HiiHandle, kName);
  }
  return Result;
}

// Set-up, the run and the summary; every failure before the run starts is reported and returned.
SHELL_STATUS Run(PING_RUN_STATE *Private, CONST CHAR16 *SourceText, bool Ip6) {
  SHELL_STATUS Result = ChooseInterface(Private, Ip6);
  if (Result != SHELL_SUCCESS) {
    return Result;
  }
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  gBS->HandleProtocol(Private->InterfaceHandle, &gEfiIp4ServiceBindingProtocolGuid, (VOID **)&Service);
  if (EFI_ERROR(Service->CreateChild(Service, &Private->ChildHandle)) ||
      EFI_ERROR(gBS->OpenProtocol(Private->ChildHandle, &gEfiIp4ProtocolGuid, (VOID **)&Private->Ip4, gImageHandle,
                                  Private->ChildHandle, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    // Tells CleanUp that the protocol was not opened; it still destroys the child if there is one.
    Private->Ip4 = nullptr;
    return SHELL_ACCESS_DENIED;
  }
  EFI_IP4_CONFIG_DATA Config{};
  // Protocol 1 is ICMP. The child uses the interface's own address, so the requested source takes
  // effect through the choice of interface alone.
  Config.DefaultProtocol = 1;
  Config.AcceptIcmpErrors = TRUE;
  Config.UseDefaultAddress = TRUE;
  Config.TimeToLive = 128;
  EFI_STATUS Status = Private->Ip4->Configure(Private->Ip4, &Config);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_CONFIG, gShellNetwork1HiiHandle, Status);
    return SHELL_ACCESS_DENIED;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_PING_START, gShellNetwork1HiiHandle, Private->TargetText, Private->DataSize);
  // The receive is armed before the first request goes out, so that a quick reply is not lost.
  Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PingOnReply, Private, &Private->ReceiveToken.Event);
  if (!EFI_ERROR(Status)) {
    Private->ReceiveToken.Status = EFI_NOT_READY;
    Status = Private->Ip4->Receive(Private->Ip4, &Private->ReceiveToken);
    if (EFI_ERROR(Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_PING_RECEIVE, gShellNetwork1HiiHandle, Status);
    }
  }
  // The order matters: the tick length must be known and the tick timer running before the first
  // request records its SendTick. The send timer is only created here and starts after that
  // request.
  if (EFI_ERROR(Status) ||
      EFI_ERROR(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, PingOnSendTimer, Private,
                                 &Private->SendTimer)) ||
      (Private->TickLength = MeasureTick()) == 0 ||
      EFI_ERROR(gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, PingOnTick,
                                 const_cast<UINT32 *>(&Private->TickCount), &Private->TickTimer)) ||
      EFI_ERROR(gBS->SetTimer(Private->TickTimer, TimerPeriodic, 10000))) {
    return SHELL_ACCESS_DENIED;
  }
  Status = PingSendRequest(Private);
  // EFI_NOT_READY is let pass, since the send timer tries again a second later.
  if (EFI_ERROR(Status) && Status != EFI_NOT_READY) {
    if (Status == EFI_NOT_FOUND) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_PING_NOSOURCE_INDOMAIN, gShellNetwork1HiiHandle, Private->TargetText);
    } else if (Status == EFI_NO_MAPPING) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_PING_NOROUTE_FOUND, gShellNetwork1HiiHandle, Private->TargetText,
                      SourceText != nullptr ? SourceText : u"");
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_PING_NETWORK_ERROR, gShellNetwork1HiiHandle, kName, Status);
    }
    return SHELL_ACCESS_DENIED;
  }
  if (EFI_ERROR(gBS->SetTimer(Private->SendTimer, TimerPeriodic, 10000000))) {
    return SHELL_ACCESS_DENIED;
  }
  // Poll moves packets along while the callbacks change LoopStatus, which is why that field is
  // volatile. A user break ends the loop but still leads to the summary and SHELL_SUCCESS.
  while (Private->LoopStatus == EFI_NOT_READY) {
    Private->Ip4->Poll(Private->Ip4);
    if (ShellLibCheckExecutionBreak()) {
      Private->LoopStatus = EFI_ABORTED;
    }
  }
  gBS->SetTimer(Private->SendTimer, TimerCancel, 0);
  const UINT32 Received = UINT32(Private->Completed - Private->TimedOut);
  if (Private->Sent != 0) {
    // For 3 sent and 2 received, -200 / 3 is -66 and the loss 34: the division drops the fraction
    // of the received share, so the loss rounds up.
    const INT32 Loss = 100 + (INT32(Received) * -100) / INT32(Private->Sent);
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_STAT, gShellNetwork1HiiHandle, Private->Sent, Received, Loss,
                    UINT32(Private->RoundTripTotal));
  }
  // Guards the division, and keeps the starting value of RoundTripLeast, all ones, from being
  // printed.
  if (Received > 0) {
    const UINT64 Average = Private->RoundTripTotal / Received;
    const UINT32 Tick = Private->TickLength;
    ShellPrintHiiAt(-1, -1, nullptr, STR_PING_RTT, gShellNetwork1HiiHandle, UINT32(Private->RoundTripLeast),
                    UINT32(Private->RoundTripLeast) + Tick, UINT32(Private->RoundTripMost),
                    UINT32(Private->RoundTripMost) + Tick, UINT32(Average), UINT32(Average) + Tick);
  }
  return SHELL_SUCCESS;
}

// Undoes whatever part of the set-up was reached. Tokens are cancelled before their events are
// closed and their memory freed, and the child goes only after all that used it.
VOID CleanUp(PING_RUN_STATE *Private) {
  while (!IsListEmpty(&Private->PendingRequests)) {
    PING_REQUEST *Request = RequestOf(Private->PendingRequests.ForwardLink);
    if (Private->Ip4 != nullptr) {
      Private->Ip4->Cancel(Private->Ip4, &Request->Token);
    }
    RemoveListEntry(&Request->Link);
    PingFreeRequest(Request);
  }
  if (Private->TickTimer != nullptr) {
    gBS->SetTimer(Private->TickTimer, TimerCancel, 0);
    gBS->CloseEvent(Private->TickTimer);
  }
  // Needs no cancel of its own: Run has stopped this timer after the loop, or never got it
  // started.
  if (Private->SendTimer != nullptr) {
    gBS->CloseEvent(Private->SendTimer);
  }
  if (Private->Ip4 != nullptr && Private->ReceiveToken.Event != nullptr) {
    Private->Ip4->Cancel(Private->Ip4, &Private->ReceiveToken);
  }
  if (Private->ReceiveToken.Event != nullptr) {
    gBS->CloseEvent(Private->ReceiveToken.Event);
  }
  if (Private->ChildHandle != nullptr) {
    if (Private->Ip4 != nullptr) {
      gBS->CloseProtocol(Private->ChildHandle, &gEfiIp4ProtocolGuid, gImageHandle, Private->ChildHandle);
    }
    EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
    if (!EFI_ERROR(
            gBS->HandleProtocol(Private->InterfaceHandle, &gEfiIp4ServiceBindingProtocolGuid, (VOID **)&Service))) {
      Service->DestroyChild(Service, Private->ChildHandle);
    }
  }
  PoolFree(Private);
}

// A number flag within its range, or its default when absent or given without a value.
bool ReadCount(SHELL_ARG_PACKAGE *Package, CONST CHAR16 *Flag, UINTN Least, UINTN Most, UINTN Default, UINTN *Value) {
  CONST CHAR16 *Text = ShellArgsGetValue(Package, Flag);
  *Value = Text == nullptr ? Default : ShellTextToUintn(Text);
  // The defaults lie within their ranges, so a value refused here came from the command line and
  // Text is not null.
  if (*Value < Least || *Value > Most) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_INVALID_ARGUMENT, gShellNetwork1HiiHandle, kName, Text);
    return false;
  }
  return true;
}

SHELL_STATUS RunPing(SHELL_ARG_PACKAGE *Package) {
  const bool Ip6 = ShellArgsHasFlag(Package, u"-_ip6");
  UINTN Count = 0, Size = 0;
  if (!ReadCount(Package, u"-n", 1, 10000, 10, &Count) || !ReadCount(Package, u"-l", 16, 32768, 16, &Size)) {
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *SourceText = ShellArgsGetValue(Package, u"-s");
  if (SourceText == nullptr) {
    SourceText = ShellArgsGetValue(Package, u"-_s");
  }
  EFI_IPv4_ADDRESS Local{}, Target{};
  EFI_IPv6_ADDRESS Local6{}, Target6{};
  // With -_ip6 the addresses are checked for form only; Local and Target stay zero.
  if (SourceText != nullptr &&
      EFI_ERROR(Ip6 ? NetTextToIp6Address(SourceText, &Local6) : NetTextToIp4Address(SourceText, &Local))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_INVALID_ARGUMENT, gShellNetwork1HiiHandle, kName, SourceText);
    return SHELL_INVALID_PARAMETER;
  }
  const UINTN Positional = ShellArgsCountPositional(Package);
  // The command's own name is positional 0, so exactly one target makes 2.
  if (Positional != 2) {
    ShellPrintHiiAt(-1, -1, nullptr, Positional < 2 ? STR_GEN_TOO_FEW : STR_GEN_TOO_MANY, gShellNetwork1HiiHandle,
                    kName);
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *TargetText = ShellArgsGetPositional(Package, 1);
  if (EFI_ERROR(Ip6 ? NetTextToIp6Address(TargetText, &Target6) : NetTextToIp4Address(TargetText, &Target))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_INVALID_ARGUMENT, gShellNetwork1HiiHandle, kName, TargetText);
    return SHELL_INVALID_PARAMETER;
  }
  auto *Private = static_cast<PING_RUN_STATE *>(PoolAllocZero(sizeof(PING_RUN_STATE)));
  if (Private == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  Private->Signature = PING_SIGNATURE;
  Private->RequestCount = UINT32(Count);
  Private->DataSize = UINT32(Size);
  // Starts at the maximum, so the first reply becomes the least round trip.
  Private->RoundTripLeast = ~UINT64(0);
  Private->LoopStatus = EFI_NOT_READY;
  Private->LocalAddress = Local;
  Private->TargetAddress = Target;
  Private->TargetText = TargetText;
  InitListHead(&Private->PendingRequests);
  // CleanUp follows whatever Run returns, so Run can leave at any step without releasing anything;
  // it also frees Private.
  const SHELL_STATUS Result = Run(Private, SourceText, Ip6);
  CleanUp(Private);
  return Result;
}

}  // namespace

// The shared wrapper takes the flag table and RunPing, which works on the parsed package.
SHELL_STATUS EFIAPI ShellCommandRunPing(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return ShellCommandWithArguments(kName, kPingFlags, FALSE, gShellNetwork1HiiHandle, STR_GEN_INVALID_ARGUMENT,
                                   RunPing);
}
