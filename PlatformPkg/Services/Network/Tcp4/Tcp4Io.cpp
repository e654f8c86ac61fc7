// A child's traffic: segments out through its IPv4 child, segments in from it, the tick, and the tokens
// its user is waiting on.
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ServiceDriver.h"
#include "Tcp4Impl.h"

namespace {

// Carries one child's TCP traffic over its IPv4 child and completes the user's tokens as the
// connection allows. A datagram goes from Received through Deliver into TcpInput; Tcp4Progress
// then moves bytes between the waiting tokens and the connection's two queues and lets TcpFlush
// send through Output. The tick and the protocol members end in the same Tcp4Progress, so tokens
// follow one set of rules. A transmit slot belongs to the IPv4 driver from Transmit until SlotSent
// clears Busy. Tcp4OpenIp has to succeed first, and Configured tells the notifications and the
// tick whether the child may still be used.
VOID EFIAPI SlotSent(EFI_EVENT, VOID *Context) {
  static_cast<TCP4_TX_SLOT *>(Context)->Busy = FALSE;
}

// A segment goes out in a free slot; with none free it is dropped, as a full link would, and the
// retransmission timer sends it again.
VOID Output(VOID *Context, CONST UINT8 *Segment, UINT32 Length) {
  auto *Instance = static_cast<TCP4_INSTANCE *>(Context);
  for (UINT32 Index = 0; Index < TCP4_TX_SLOTS && Instance->Slots != nullptr; Index++) {
    TCP4_TX_SLOT *Slot = &Instance->Slots[Index];
    // The bytes are copied into the slot because the caller's segment lies in the connection's
    // scratch buffer or on a stack, and both are reused before IPv4 has finished sending.
    if (Slot->Busy || Length > sizeof(Slot->Bytes)) {
      continue;
    }
    CopyMem(Slot->Bytes, Segment, Length);
    CopyMem(&Slot->TxData.DestinationAddress, Instance->Connection.Remote, 4);
    Slot->TxData.TotalDataLength = Length;
    Slot->TxData.FragmentCount = 1;
    Slot->TxData.FragmentTable[0] = {Length, Slot->Bytes};
    Slot->Token.Status = EFI_NOT_READY;
    Slot->Token.Packet.TxData = &Slot->TxData;
    // Busy is set before Transmit, as the token may complete inside the call; set afterwards, it
    // would overwrite the FALSE from SlotSent and the slot would be lost for good.
    Slot->Busy = TRUE;
    // A refused token signals no event, so the slot is freed here. The segment then counts as lost
    // and no second slot is tried.
    if (EFI_ERROR(Instance->Ip4->Transmit(Instance->Ip4, &Slot->Token))) {
      Slot->Busy = FALSE;
    }
    return;
  }
}

// The segment of a received datagram, gathered when IPv4 hands it over in pieces.
VOID Deliver(TCP4_INSTANCE *Instance, EFI_IP4_RECEIVE_DATA *RxData) {
  const UINT32 Length = RxData->DataLength;
  if (Length < TCP_HEADER_SIZE || RxData->Header == nullptr) {
    return;
  }
  UINT8 *Gathered = nullptr;
  CONST UINT8 *Bytes = static_cast<CONST UINT8 *>(RxData->FragmentTable[0].FragmentBuffer);
  // A datagram in a single piece of the full length is parsed in place; only a scattered one costs
  // an allocation. If that fails the segment is dropped, and the peer sends it again.
  if (RxData->FragmentCount != 1 || RxData->FragmentTable[0].FragmentLength != Length) {
    Gathered = static_cast<UINT8 *>(PoolAlloc(Length));
    if (Gathered == nullptr) {
      return;
    }
    UINT32 Offset = 0;
    for (UINT32 Index = 0; Index < RxData->FragmentCount && Offset < Length; Index++) {
      UINT32 Piece = RxData->FragmentTable[Index].FragmentLength;
      // Pieces are cut to the room left in Gathered. With Length 1000 and pieces of 600 and 500
      // bytes, the second is cut to 400.
      Piece = Piece < Length - Offset ? Piece : Length - Offset;
      CopyMem(Gathered + Offset, RxData->FragmentTable[Index].FragmentBuffer, Piece);
      Offset += Piece;
    }
    Bytes = Gathered;
  }
  TCP_CONNECTION *C = &Instance->Connection;
  TCP_SEGMENT Segment;
  // The order of the tests matters: the ports in Segment are read only after TcpParseSegment has
  // accepted the bytes and filled it in. A segment of another connection is dropped without an
  // answer.
  if (CompareMem(RxData->Header->SourceAddress.Addr, C->Remote, 4) == 0 &&
      CompareMem(RxData->Header->DestinationAddress.Addr, C->Local, 4) == 0 &&
      TcpParseSegment(Bytes, Length, C->Remote, C->Local, &Segment) && Segment.SourcePort == C->RemotePort &&
      Segment.DestinationPort == C->LocalPort) {
    TcpInput(C, Segment, Instance->Service->Now);
  }
  // Gathered has to outlive TcpInput, which reads the payload from the segment and copies what it
  // keeps into the receive queue.
  if (Gathered != nullptr) {
    PoolFree(Gathered);
  }
}

// The token posted again may complete at once, inside this notification, with a segment the IPv4 driver
// held; a firmware need not run the notification again for that (U-Boot does not), so every completed token
// is taken here until one stays pending, and a late second run finds the token pending and takes nothing.
VOID EFIAPI Received(EFI_EVENT, VOID *Context) {
  auto *Instance = static_cast<TCP4_INSTANCE *>(Context);
  if (Instance->Ip4Rx.Status == EFI_ABORTED || !Instance->Configured) {
    return;
  }
  while (Instance->Ip4Rx.Status != EFI_NOT_READY && Instance->Ip4Rx.Status != EFI_ABORTED && Instance->Configured) {
    EFI_IP4_RECEIVE_DATA *RxData = Instance->Ip4Rx.Packet.RxData;
    if (!EFI_ERROR(Instance->Ip4Rx.Status) && RxData != nullptr) {
      Deliver(Instance, RxData);
      // The buffers go back to the IPv4 driver only after Deliver has returned; RxData must not be
      // touched from here on.
      gBS->SignalEvent(RxData->RecycleSignal);
    }
    // The token is reset before it is posted, since Receive may complete it inside the call. Done
    // afterwards, the reset would wipe out that new result and its data.
    Instance->Ip4Rx.Status = EFI_NOT_READY;
    Instance->Ip4Rx.Packet.RxData = nullptr;
    if (EFI_ERROR(Instance->Ip4->Receive(Instance->Ip4, &Instance->Ip4Rx))) {
      break;
    }
  }
  // Progress runs once after the whole batch, so several segments taken in one run can share one
  // acknowledgement.
  Tcp4Progress(Instance);
}

VOID Complete(EFI_TCP4_COMPLETION_TOKEN *Token, EFI_STATUS Status) {
  Token->Status = Status;
  gBS->SignalEvent(Token->Event);
}

// Completes the tokens in the order they were queued, then empties the queue. The tokens belong to
// the user and are not freed.
VOID CompleteQueue(TCP4_QUEUE *Queue, EFI_STATUS Status) {
  for (UINT32 Index = 0; Index < Queue->Count; Index++) {
    Complete(&Queue->Items[Index].Token->CompletionToken, Status);
  }
  Queue->Count = 0;
}

// Queue must not be empty, or Count would wrap below zero. The remaining entries move down one
// place; CopyMem allows the overlap.
VOID PopFront(TCP4_QUEUE *Queue) {
  Queue->Count--;
  CopyMem(Queue->Items, Queue->Items + 1, Queue->Count * sizeof(Queue->Items[0]));
}

// The child's device path: the controller's and an IPv4 node of the connection.
VOID InstallDevicePath(TCP4_INSTANCE *Instance) {
  IPv4_DEVICE_PATH Node = {};
  // The node length is stored as a low and a high byte; the structure is shorter than 256 bytes,
  // so the high byte is 0.
  Node.Header = {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, {sizeof(Node), 0}};
  CopyMem(Node.LocalIpAddress.Addr, Instance->Connection.Local, 4);
  CopyMem(Node.RemoteIpAddress.Addr, Instance->Connection.Remote, 4);
  Node.LocalPort = Instance->Connection.LocalPort;
  Node.RemotePort = Instance->Connection.RemotePort;
  Node.Protocol = TCP_PROTOCOL;
  Node.StaticIpAddress = !Instance->Config.AccessPoint.UseDefaultAddress;
  Node.SubnetMask = Instance->Config.AccessPoint.SubnetMask;
  // AppendDeviceNode returns a newly allocated path holding copies of both parts, so Node may live
  // on the stack and Path is ours to free.
  EFI_DEVICE_PATH_PROTOCOL *Path = AppendDeviceNode(GetHandleDevicePath(Instance->Service->Controller), &Node.Header);
  if (Path == nullptr) {
    return;
  }
  // The first connection installs the protocol on the child's handle; a later connection of the
  // same child replaces the path already there.
  EFI_STATUS Status =
      Instance->DevicePath == nullptr
          ? gBS->InstallProtocolInterface(&Instance->Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, Path)
          : gBS->ReinstallProtocolInterface(Instance->Handle, &gEfiDevicePathProtocolGuid, Instance->DevicePath, Path);
  // On failure only the new path is freed. An older one stays in Instance->DevicePath, because the
  // handle still refers to it.
  if (EFI_ERROR(Status)) {
    PoolFree(Path);
    return;
  }
  // The old path can be freed only now that the handle points to the new one.
  if (Instance->DevicePath != nullptr) {
    PoolFree(Instance->DevicePath);
  }
  Instance->DevicePath = Path;
}

// Copies what the head receive token can take; FALSE when it cannot complete yet.
BOOLEAN FillReceive(TCP4_INSTANCE *Instance, EFI_TCP4_RECEIVE_DATA *RxData) {
  TCP_CONNECTION *C = &Instance->Connection;
  // An empty queue leaves the token waiting; the caller decides whether the stream has ended
  // instead.
  if (C->Rx.Count == 0) {
    return FALSE;
  }
  UINT32 Total = 0;
  // Fragments are filled in order and their lengths rewritten to what each received. With 150
  // bytes queued and fragments of 100 and 200, they end as 100 and 50 and DataLength as 150. A
  // token therefore completes with whatever is there, without waiting to be full.
  for (UINT32 Index = 0; Index < RxData->FragmentCount && Total < RxData->DataLength; Index++) {
    EFI_TCP4_FRAGMENT_DATA *Fragment = &RxData->FragmentTable[Index];
    UINT32 Want =
        Fragment->FragmentLength < RxData->DataLength - Total ? Fragment->FragmentLength : RxData->DataLength - Total;
    const UINT32 Taken = TcpTake(C, static_cast<UINT8 *>(Fragment->FragmentBuffer), Want);
    Fragment->FragmentLength = Taken;
    Total += Taken;
    if (Taken < Want) {
      // The queue ran dry, so the fragments after this one are marked empty; their old lengths
      // would otherwise claim data that was not written.
      for (Index++; Index < RxData->FragmentCount; Index++) {
        RxData->FragmentTable[Index].FragmentLength = 0;
      }
      break;
    }
  }
  RxData->DataLength = Total;
  RxData->UrgentFlag = FALSE;
  return TRUE;
}

// Why a token cannot be served on a connection that is gone.
EFI_STATUS GoneStatus(CONST TCP_CONNECTION &C) {
  // An orderly end has no error and reads as EFI_CONNECTION_FIN. Running out of retransmissions is
  // reported to data tokens as a reset; other errors pass unchanged. The connect token does not
  // come through here and keeps EFI_TIMEOUT.
  return EFI_ERROR(C.Error) ? (C.Error == EFI_TIMEOUT ? EFI_CONNECTION_RESET : C.Error) : EFI_CONNECTION_FIN;
}

}  // namespace

// Creates and configures the IPv4 child, its slots and events, and the connection's queues, then
// posts the first receive. Status is carried from step to step so that later steps are skipped
// after a failure, and Tcp4CloseIp undoes whatever was reached. No SYN is sent here; that waits
// for Connect.
EFI_STATUS Tcp4OpenIp(IN TCP4_INSTANCE *Instance, IN CONST EFI_TCP4_CONFIG_DATA *Config) {
  TCP4_SERVICE *Service = Instance->Service;
  EFI_SERVICE_BINDING_PROTOCOL *Binding = nullptr;
  EFI_STATUS Status =
      gBS->OpenProtocol(Service->Controller, &gEfiIp4ServiceBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding),
                        Service->ImageHandle, Service->Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Instance->Ip4Handle = nullptr;
  Status = Binding->CreateChild(Binding, &Instance->Ip4Handle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->OpenProtocol(Instance->Ip4Handle, &gEfiIp4ProtocolGuid, reinterpret_cast<VOID **>(&Instance->Ip4),
                             Service->ImageHandle, Service->Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (!EFI_ERROR(Status)) {
    VOID *Interface = nullptr;
    // This second open records the TCP child's handle as a child using the IPv4 protocol. Its
    // result is not checked, and Tcp4CloseIp closes both opens.
    gBS->OpenProtocol(Instance->Ip4Handle, &gEfiIp4ProtocolGuid, &Interface, Service->ImageHandle, Instance->Handle,
                      EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    EFI_IP4_CONFIG_DATA Ip = {};
    Ip.DefaultProtocol = TCP_PROTOCOL;
    Ip.UseDefaultAddress = Config->AccessPoint.UseDefaultAddress;
    Ip.StationAddress = Config->AccessPoint.StationAddress;
    Ip.SubnetMask = Config->AccessPoint.SubnetMask;
    Ip.TypeOfService = Config->TypeOfService;
    Ip.TimeToLive = Config->TimeToLive != 0 ? Config->TimeToLive : 64;
    Status = Instance->Ip4->Configure(Instance->Ip4, &Ip);
  }
  EFI_IP4_MODE_DATA Mode = {};
  if (!EFI_ERROR(Status)) {
    Status = Instance->Ip4->GetModeData(Instance->Ip4, &Mode, nullptr, nullptr);
  }
  // The packet must have room for the TCP header and more than 20 bytes besides, which also keeps
  // the subtraction for MaxPayload from wrapping.
  if (!EFI_ERROR(Status) && Mode.MaxPacketSize <= TCP_HEADER_SIZE + 20) {
    Status = EFI_UNSUPPORTED;
  }
  Instance->Slots =
      EFI_ERROR(Status) ? nullptr : static_cast<TCP4_TX_SLOT *>(PoolAllocZero(TCP4_TX_SLOTS * sizeof(TCP4_TX_SLOT)));
  // The slots start zeroed, so if an event cannot be created the later slots still hold a null
  // event, which Tcp4CloseIp skips.
  for (UINT32 Index = 0; Instance->Slots != nullptr && !EFI_ERROR(Status) && Index < TCP4_TX_SLOTS; Index++) {
    Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SlotSent, &Instance->Slots[Index],
                              &Instance->Slots[Index].Token.Event);
  }
  if (!EFI_ERROR(Status) && Instance->Slots == nullptr) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Received, Instance, &Instance->Ip4Rx.Event);
  }
  const EFI_TCP4_OPTION *Option = Config->ControlOption;
  // Zero, or no option block at all, selects the default; other sizes are held between
  // TCP4_MIN_QUEUE and TCP4_MAX_QUEUE.
  auto Bounded = [](UINT32 Asked, UINT32 Default) {
    return Asked == 0               ? Default
           : Asked < TCP4_MIN_QUEUE ? TCP4_MIN_QUEUE
           : Asked > TCP4_MAX_QUEUE ? TCP4_MAX_QUEUE
                                    : Asked;
  };
  // After a failure Mode may be all zero and this value meaningless; it is used only while Status
  // is still good. A payload of 1480 is capped at 1460, one of 1400 stays 1400.
  const UINT32 MaxPayload = Mode.MaxPacketSize - TCP_HEADER_SIZE;
  const UINT16 Mss = static_cast<UINT16>(MaxPayload < 1460 ? MaxPayload : 1460);
  if (!EFI_ERROR(Status) &&
      !TcpConnectionInit(&Instance->Connection, Bounded(Option != nullptr ? Option->SendBufferSize : 0, TCP4_SEND_SIZE),
                         Bounded(Option != nullptr ? Option->ReceiveBufferSize : 0, TCP4_RECEIVE_SIZE), Mss, Output,
                         Instance)) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(Status)) {
    Tcp4CloseIp(Instance);
    return Status;
  }
  TCP_CONNECTION *C = &Instance->Connection;
  // Addresses and ports are filled in only now because TcpConnectionInit zeroes the whole
  // connection. The local address comes from the IPv4 mode data, since with UseDefaultAddress the
  // caller's StationAddress does not name it.
  CopyMem(C->Local, Mode.ConfigData.StationAddress.Addr, 4);
  CopyMem(C->Remote, Config->AccessPoint.RemoteAddress.Addr, 4);
  C->RemotePort = Config->AccessPoint.RemotePort;
  C->LocalPort = Config->AccessPoint.StationPort;
  // Port 0 asks for one to be chosen. The counter is shared by the service's children and goes
  // from 65535 back to 49152.
  if (C->LocalPort == 0) {
    C->LocalPort = Service->NextPort;
    Service->NextPort = Service->NextPort == 0xFFFF ? 49152 : static_cast<UINT16>(Service->NextPort + 1);
  }
  // The stored configuration reports the address, mask and port really in use. ControlOption is
  // cleared because it points to the caller's memory, which need not outlive this call.
  Instance->Config = *Config;
  Instance->Config.AccessPoint.StationAddress = Mode.ConfigData.StationAddress;
  Instance->Config.AccessPoint.SubnetMask = Mode.ConfigData.SubnetMask;
  Instance->Config.AccessPoint.StationPort = C->LocalPort;
  Instance->Config.ControlOption = nullptr;
  // Configured and the pending status are set before the first Receive, which may complete at
  // once; Received ignores a child that is not configured.
  Instance->Configured = TRUE;
  Instance->Ip4Rx.Status = EFI_NOT_READY;
  Status = Instance->Ip4->Receive(Instance->Ip4, &Instance->Ip4Rx);
  if (EFI_ERROR(Status)) {
    Tcp4CloseIp(Instance);
  }
  return Status;
}

// Also cleans up after a half-finished Tcp4OpenIp, so each resource is tested before release and
// its pointer cleared afterwards. It completes no user tokens; Tcp4Unconfigure does that
// beforehand.
VOID Tcp4CloseIp(IN TCP4_INSTANCE *Instance) {
  TCP4_SERVICE *Service = Instance->Service;
  // Cleared first, so that a receive notification caused by the cancel below finds the child
  // closed and does not post the token again.
  Instance->Configured = FALSE;
  if (Instance->Ip4 != nullptr) {
    // IPv4 has to let go of the tokens before their events are closed and the slots holding their
    // bytes are freed.
    Instance->Ip4->Cancel(Instance->Ip4, nullptr);
    Instance->Ip4->Configure(Instance->Ip4, nullptr);
  }
  if (Instance->Ip4Rx.Event != nullptr) {
    gBS->CloseEvent(Instance->Ip4Rx.Event);
    Instance->Ip4Rx.Event = nullptr;
  }
  if (Instance->Slots != nullptr) {
    for (UINT32 Index = 0; Index < TCP4_TX_SLOTS; Index++) {
      if (Instance->Slots[Index].Token.Event != nullptr) {
        gBS->CloseEvent(Instance->Slots[Index].Token.Event);
      }
    }
    PoolFree(Instance->Slots);
    Instance->Slots = nullptr;
  }
  TcpConnectionFree(&Instance->Connection);
  if (Instance->Ip4Handle != nullptr) {
    // Both opens made by Tcp4OpenIp are closed before DestroyChild, so that our own use of the
    // protocol does not hold the child.
    gBS->CloseProtocol(Instance->Ip4Handle, &gEfiIp4ProtocolGuid, Service->ImageHandle, Instance->Handle);
    gBS->CloseProtocol(Instance->Ip4Handle, &gEfiIp4ProtocolGuid, Service->ImageHandle, Service->Controller);
    EFI_SERVICE_BINDING_PROTOCOL *Binding = nullptr;
    if (!EFI_ERROR(gBS->OpenProtocol(Service->Controller, &gEfiIp4ServiceBindingProtocolGuid,
                                     reinterpret_cast<VOID **>(&Binding), Service->ImageHandle, Service->Controller,
                                     EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
      Binding->DestroyChild(Binding, Instance->Ip4Handle);
    }
  }
  Instance->Ip4Handle = nullptr;
  Instance->Ip4 = nullptr;
}

// Brings the tokens in line with the connection after any change to it: connect, transmits,
// receives, output, then close. Calling it with nothing to do is harmless, so callers need not
// work out what changed.
VOID Tcp4Progress(IN TCP4_INSTANCE *Instance) {
  if (!Instance->Configured) {
    return;
  }
  TCP_CONNECTION *C = &Instance->Connection;
  // Leaving TcpSynSent settles the attempt: TcpClosed means it failed with the connection's error,
  // another state that it succeeded. The device path is installed before the token completes, so
  // the user's notification can already find it.
  if (Instance->ConnectToken != nullptr && C->State != TcpSynSent) {
    const EFI_STATUS Status = C->State == TcpClosed ? C->Error : EFI_SUCCESS;
    if (!EFI_ERROR(Status)) {
      InstallDevicePath(Instance);
    }
    Complete(&Instance->ConnectToken->CompletionToken, Status);
    Instance->ConnectToken = nullptr;
  }
  while (Instance->Transmits.Count != 0) {
    TCP4_PENDING *Head = &Instance->Transmits.Items[0];
    EFI_TCP4_TRANSMIT_DATA *TxData = Head->Token->Packet.TxData;
    // Tokens that were waiting when the connection stopped taking data are completed with an
    // error, one per pass, until the queue is empty.
    if (C->State != TcpEstablished && C->State != TcpCloseWait) {
      Complete(&Head->Token->CompletionToken, C->State == TcpClosed ? GoneStatus(*C) : EFI_ACCESS_DENIED);
      PopFront(&Instance->Transmits);
      continue;
    }
    // Done counts the bytes of the token already queued, across its fragments.
    UINT32 Skip = Head->Done;
    for (UINT32 Index = 0; Index < TxData->FragmentCount; Index++) {
      const EFI_TCP4_FRAGMENT_DATA &Fragment = TxData->FragmentTable[Index];
      // Skip walks over what earlier passes queued. With fragments of 100 and 300 bytes and Done
      // at 150, the first is passed over, Skip falls to 50, and the second continues at its byte
      // 50 with 250 to go. Empty fragments are passed over too.
      if (Skip >= Fragment.FragmentLength) {
        Skip -= Fragment.FragmentLength;
        continue;
      }
      const UINT32 Want = Fragment.FragmentLength - Skip;
      const UINT32 Taken = TcpQueue(C, static_cast<CONST UINT8 *>(Fragment.FragmentBuffer) + Skip, Want);
      Head->Done += Taken;
      Skip = 0;
      if (Taken < Want) {
        break;
      }
    }
    if (Head->Done < TxData->DataLength) {
      break;  // the send queue is full: more once acknowledgements free it
    }
    // Success means that the bytes were copied into the send queue, not that the peer has
    // acknowledged them; the user may reuse the buffers from here.
    Complete(&Head->Token->CompletionToken, EFI_SUCCESS);
    PopFront(&Instance->Transmits);
  }
  while (Instance->Receives.Count != 0) {
    EFI_TCP4_IO_TOKEN *Token = Instance->Receives.Items[0].Token;
    // Data is tried before the end of the stream, so bytes that arrived ahead of a FIN or a reset
    // still reach the user.
    if (FillReceive(Instance, Token->Packet.RxData)) {
      Complete(&Token->CompletionToken, EFI_SUCCESS);
    } else if (TcpReceiveEnded(*C)) {
      Complete(&Token->CompletionToken, GoneStatus(*C));
    } else {
      break;
    }
    PopFront(&Instance->Receives);
  }
  // Flushing comes after both queues: it sends what the transmits added, and any window update
  // that taking data called for.
  TcpFlush(C);
  // A graceful close is done once our FIN is acknowledged and the peer's has arrived. The user
  // does not wait out TcpTimeWait.
  if (Instance->CloseToken != nullptr && (C->State == TcpClosed || C->State == TcpTimeWait)) {
    Complete(&Instance->CloseToken->CompletionToken, EFI_SUCCESS);
    Instance->CloseToken = nullptr;
  }
}

// Leaves the connection itself alone; callers abort it first, so that no token is completed while
// the connection still runs.
VOID Tcp4FlushTokens(IN TCP4_INSTANCE *Instance, IN EFI_STATUS Status) {
  if (Instance->ConnectToken != nullptr) {
    Complete(&Instance->ConnectToken->CompletionToken, Status);
    Instance->ConnectToken = nullptr;
  }
  CompleteQueue(&Instance->Transmits, Status);
  CompleteQueue(&Instance->Receives, Status);
  if (Instance->CloseToken != nullptr) {
    Complete(&Instance->CloseToken->CompletionToken, Status);
    Instance->CloseToken = nullptr;
  }
}

VOID Tcp4Unconfigure(IN TCP4_INSTANCE *Instance) {
  if (!Instance->Configured) {
    return;
  }
  // The abort comes first because it may send a reset, which needs the slots and the IPv4 child
  // that Tcp4CloseIp takes away.
  TcpAbort(&Instance->Connection, EFI_ABORTED);
  Tcp4FlushTokens(Instance, EFI_ABORTED);
  Tcp4CloseIp(Instance);
  // The path is freed only if it was really uninstalled; otherwise the handle would refer to freed
  // memory.
  if (Instance->DevicePath != nullptr && !EFI_ERROR(gBS->UninstallProtocolInterface(
                                             Instance->Handle, &gEfiDevicePathProtocolGuid, Instance->DevicePath))) {
    PoolFree(Instance->DevicePath);
    Instance->DevicePath = nullptr;
  }
}

VOID EFIAPI Tcp4Tick(IN EFI_EVENT, IN VOID *Context) {
  auto *Service = static_cast<TCP4_SERVICE *>(Context);
  // This is the clock for the connections' timers. It moves in steps of TCP4_TICK_MS, so a
  // deadline is noticed at the first tick at or after it.
  Service->Now += TCP4_TICK_MS;
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Children) {
    TCP4_INSTANCE *Instance = RecordOf<TCP4_INSTANCE>(Link);
    if (Instance->Configured) {
      TcpTimer(&Instance->Connection, Service->Now);
      // Run in the same tick, so a timeout that has just closed the connection completes its
      // tokens at once.
      Tcp4Progress(Instance);
    }
  }
}
