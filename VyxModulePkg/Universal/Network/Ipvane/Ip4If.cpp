/*
 * Moves IPv4 frames between the driver and the managed network for one station address. A send
 * builds a token, finds the destination MAC and either transmits at once, with the token on
 * SentFrames, or parks it in a queue under ArpQues until ARP answers. Completion events queue DPCs
 * that unlink the token, run the owner's callback and free it. One receive at most is outstanding,
 * remembered in RecvRequest, and it is not renewed here. An interface is created first, then given
 * an address, and must be Configured before it transmits.
 */
#include "Ip4If.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DpcLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

template <typename T>
T *LinkOwner(EFI_LIST_ENTRY *Link) {
  // Steps back from the embedded entry to the record around it. This holds only for records linked
  // through their member named Link.
  return reinterpret_cast<T *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(T, Link));
}

// Walks a list whose current entry the body may unlink or free.
template <typename T, typename Body>
void ForEachSafe(EFI_LIST_ENTRY *List, Body &&Visit) {
  // Next is read before Visit runs, so the body may free the entry it is given but must leave the
  // following one in place.
  for (EFI_LIST_ENTRY *Link = List->ForwardLink, *Next = Link->ForwardLink; Link != List;
       Link = Next, Next = Link->ForwardLink) {
    Visit(LinkOwner<T>(Link));
  }
}

EFI_MANAGED_NETWORK_FRAGMENT_DATA *FragmentTableOf(EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData) {
  return reinterpret_cast<EFI_MANAGED_NETWORK_FRAGMENT_DATA *>(
      reinterpret_cast<UINT8 *>(TxData) + OFFSET_OF(EFI_MANAGED_NETWORK_TRANSMIT_DATA, FragmentTable));
}

// Does not unlink the token, so it must already be off its list.
VOID FreeTxToken(IP4_FRAME_TX_TOKEN *Token) {
  gBS->CloseEvent(Token->MnpToken.Event);
  PoolFree(Token);
}

// Ends each transmit the managed network accepted, cancelled ones included; the status in the
// token tells the callback which it was. The token is unlinked before the callback, so a callback
// that aborts frames cannot meet it again on SentFrames.
VOID EFIAPI OnFrameSentDpc(VOID *Context) {
  auto *Token = static_cast<IP4_FRAME_TX_TOKEN *>(Context);
  ASSERT(Token->Signature == IP4_FRAME_TX_SIGNATURE);
  RemoveListEntry(&Token->Link);
  Token->CallBack(Token->IpInstance, Token->Packet, Token->MnpToken.Status, 0, Token->Context);
  FreeTxToken(Token);
}

VOID EFIAPI OnFrameSent(EFI_EVENT, VOID *Context) {
  QueueDpcAtCallback(OnFrameSentDpc, Context);
}

// Builds the token for one frame without copying data: the descriptors point into the packet's
// blocks, so the packet must live until the callback has run. DstMac is left for the caller to
// fill before transmitting. On failure nothing is left allocated.
IP4_FRAME_TX_TOKEN *NewTxToken(IP4_LINK_INTERFACE *Interface, IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet,
                               IP4_FRAME_DONE CallBack, VOID *Context) {
  UINT32 Count = 0;
  for (UINT32 Index = 0; Index < Packet->BlockOpNum; Index++) {
    Count += Packet->BlockOp[Index].Size != 0 ? 1 : 0;
  }
  // The record already holds one descriptor, so Count - 1 more are added. Three blocks with one
  // empty give Count 2 and room for one extra. The zero case keeps the unsigned subtraction from
  // wrapping.
  const UINTN Size =
      sizeof(IP4_FRAME_TX_TOKEN) + (Count == 0 ? 0 : Count - 1) * sizeof(EFI_MANAGED_NETWORK_FRAGMENT_DATA);
  auto *Token = static_cast<IP4_FRAME_TX_TOKEN *>(PoolAllocZero(Size));
  if (Token == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnFrameSent, Token, &Token->MnpToken.Event))) {
    PoolFree(Token);
    return nullptr;
  }
  Token->Signature = IP4_FRAME_TX_SIGNATURE;
  InitListHead(&Token->Link);
  Token->Interface = Interface;
  Token->IpInstance = IpInstance;
  Token->CallBack = CallBack;
  Token->Packet = Packet;
  Token->Context = Context;
  Token->SrcMac = Interface->Mac;
  EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData = &Token->MnpTxData;
  // Both addresses point into the token, so DstMac can still be written after this, when ARP has
  // answered.
  TxData->DestinationAddress = &Token->DstMac;
  TxData->SourceAddress = &Token->SrcMac;
  TxData->ProtocolType = IP4_ETHER_PROTO;
  TxData->DataLength = Packet->TotalSize;
  // A zero HeaderLength makes the managed network build the link header itself, from the two
  // addresses and ProtocolType.
  TxData->HeaderLength = 0;
  TxData->FragmentCount = UINT16(Count);
  EFI_MANAGED_NETWORK_FRAGMENT_DATA *Table = FragmentTableOf(TxData);
  for (UINT32 Index = 0, Out = 0; Index < Packet->BlockOpNum; Index++) {
    if (Packet->BlockOp[Index].Size != 0) {
      Table[Out++] = {Packet->BlockOp[Index].Size, Packet->BlockOp[Index].Head};
    }
  }
  Token->MnpToken.Packet.TxData = TxData;
  return Token;
}

// Reports Status to every frame still waiting in the queue, then frees it.
VOID FreeArpQue(IP4_FRAME_ARP_QUEUE *Que, EFI_STATUS IoStatus) {
  // These frames never reached the managed network, so no completion event will report them; the
  // callback has to be run here.
  ForEachSafe<IP4_FRAME_TX_TOKEN>(&Que->Frames, [&](IP4_FRAME_TX_TOKEN *Token) {
    RemoveListEntry(&Token->Link);
    Token->CallBack(Token->IpInstance, Token->Packet, IoStatus, 0, Token->Context);
    FreeTxToken(Token);
  });
  // The queue is freed without being unlinked, so it must not be on ArpQues any more.
  gBS->CloseEvent(Que->OnResolved);
  PoolFree(Que);
}

// Runs when a resolution ends, whether with an address, by giving up or by cancellation. It sends
// or fails the whole queue, and the queue is gone afterwards.
VOID EFIAPI OnArpResolvedDpc(VOID *Context) {
  auto *Que = static_cast<IP4_FRAME_ARP_QUEUE *>(Context);
  ASSERT(Que->Signature == IP4_FRAME_ARP_SIGNATURE);
  IP4_LINK_INTERFACE *Interface = Que->Interface;
  RemoveListEntry(&Que->Link);
  EFI_MAC_ADDRESS Zero{};
  // Mac was zeroed at allocation, so a value still all zero means that no address came. Just the
  // HwaddrLen bytes the link uses are compared.
  if (CompareMem(Que->Mac.Addr, Zero.Addr, Interface->HwaddrLen) == 0) {
    FreeArpQue(Que, EFI_NO_MAPPING);  // ARP gave up, or the resolution was cancelled
    return;
  }
  ForEachSafe<IP4_FRAME_TX_TOKEN>(&Que->Frames, [&](IP4_FRAME_TX_TOKEN *Token) {
    RemoveListEntry(&Token->Link);
    Token->DstMac = Que->Mac;
    // The token goes on SentFrames before Transmit, because the completion DPC unlinks it and
    // Ip4AbortFrames looks for it there. If Transmit fails, the callback must carry the status:
    // the sender was already told EFI_SUCCESS when the frame was queued.
    InsertEntryAtTail(&Interface->SentFrames, &Token->Link);
    const EFI_STATUS Status = Interface->Mnp->Transmit(Interface->Mnp, &Token->MnpToken);
    if (EFI_ERROR(Status)) {
      RemoveListEntry(&Token->Link);
      Token->CallBack(Token->IpInstance, Token->Packet, Status, 0, Token->Context);
      FreeTxToken(Token);
    }
  });
  // The walk above emptied the queue, so this status reaches no frame.
  FreeArpQue(Que, EFI_SUCCESS);
}

VOID EFIAPI OnArpResolved(EFI_EVENT, VOID *Context) {
  QueueDpcAtCallback(OnArpResolvedDpc, Context);
}

// Makes the queue for one next hop, neither linked nor requested yet. Ip is stored in network
// order, the form ARP takes and the form Ip4TransmitFrame compares against.
IP4_FRAME_ARP_QUEUE *NewArpQue(IP4_LINK_INTERFACE *Interface, IP4_ADDR NextHop) {
  auto *Que = static_cast<IP4_FRAME_ARP_QUEUE *>(PoolAllocZero(sizeof(IP4_FRAME_ARP_QUEUE)));
  if (Que == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnArpResolved, Que, &Que->OnResolved))) {
    PoolFree(Que);
    return nullptr;
  }
  Que->Signature = IP4_FRAME_ARP_SIGNATURE;
  InitListHead(&Que->Link);
  InitListHead(&Que->Frames);
  Que->Interface = Interface;
  Que->Ip = ByteSwap32(NextHop);
  return Que;
}

VOID FreeRxToken(IP4_FRAME_RX_TOKEN *Token) {
  gBS->CloseEvent(Token->MnpToken.Event);
  PoolFree(Token);
}

// The received frame's buffer goes back to the managed network when its packet dies.
VOID EFIAPI OnRecyclePacket(VOID *Context) {
  auto *Token = static_cast<IP4_FRAME_RX_TOKEN *>(Context);
  gBS->SignalEvent(Token->MnpToken.Packet.RxData->RecycleEvent);
  FreeRxToken(Token);
}

// Turns a finished receive into exactly one callback, with a packet or with an error. A success
// that brings no data is reported as EFI_DEVICE_ERROR.
VOID EFIAPI OnFrameReceivedDpc(VOID *Context) {
  auto *Token = static_cast<IP4_FRAME_RX_TOKEN *>(Context);
  ASSERT(Token->Signature == IP4_FRAME_RX_SIGNATURE);
  IP4_LINK_INTERFACE *Interface = Token->Interface;
  // A receive posted since this one was cancelled is not this one.
  if (Interface->RecvRequest == Token) {
    Interface->RecvRequest = nullptr;
  }
  // Copied out because the error paths free the token before calling back. RecvRequest no longer
  // names this token by then, so the callback may post the next receive.
  const IP4_FRAME_DONE CallBack = Token->CallBack;
  VOID *CallBackContext = Token->Context;
  IP4_PROTOCOL_INSTANCE *IpInstance = Token->IpInstance;
  EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData = Token->MnpToken.Packet.RxData;
  if (EFI_ERROR(Token->MnpToken.Status) || RxData == nullptr) {
    const EFI_STATUS Status = EFI_ERROR(Token->MnpToken.Status) ? Token->MnpToken.Status : EFI_DEVICE_ERROR;
    FreeRxToken(Token);
    CallBack(IpInstance, nullptr, Status, 0, CallBackContext);
    return;
  }
  NET_DATA_SPAN Span = {RxData->DataLength, static_cast<UINT8 *>(RxData->PacketData)};
  // The packet is built over the received buffer, and from here the token belongs to it:
  // OnRecyclePacket needs the token to find the recycle event, so it is not freed after the
  // callback.
  NET_PACKET *Packet = NetBufferFromFragments(&Span, 1, 0, IP4_MAX_HEADLEN, OnRecyclePacket, Token);
  if (Packet == nullptr) {
    // No packet took over the buffer, so it is handed back here directly.
    gBS->SignalEvent(RxData->RecycleEvent);
    FreeRxToken(Token);
    CallBack(IpInstance, nullptr, EFI_OUT_OF_RESOURCES, 0, CallBackContext);
    return;
  }
  const UINT32 Flags = (RxData->BroadcastFlag ? IP4_LINK_BROADCAST : 0) |
                       (RxData->MulticastFlag ? IP4_LINK_MULTICAST : 0) |
                       (RxData->PromiscuousFlag ? IP4_LINK_PROMISCUOUS : 0);
  CallBack(IpInstance, Packet, EFI_SUCCESS, Flags, CallBackContext);
}

VOID EFIAPI OnFrameReceived(EFI_EVENT, VOID *Context) {
  QueueDpcAtCallback(OnFrameReceivedDpc, Context);
}

}  // namespace

// A null Context picks the frames sent for no instance; Ip4ReleaseInterface uses this to end the
// driver's own.
BOOLEAN Ip4CancelInstanceFrame(IP4_FRAME_TX_TOKEN *Frame, VOID *Context) {
  return Frame->IpInstance == static_cast<IP4_PROTOCOL_INSTANCE *>(Context);
}

// A fragment is matched through its callback context, which works only if the sender passed the
// whole packet as that context.
BOOLEAN Ip4CancelPacketFrame(IP4_FRAME_TX_TOKEN *Frame, VOID *Context) {
  return Frame->Packet == Context || Frame->Context == Context;
}

// Creates an interface with one reference and no address; Ip4SetInterfaceAddress has to follow
// before it can transmit. The caller ends it with Ip4ReleaseInterface.
IP4_LINK_INTERFACE *Ip4NewInterface(EFI_MANAGED_NETWORK_PROTOCOL *Mnp, EFI_HANDLE Controller, EFI_HANDLE Image) {
  if (Mnp == nullptr) {
    return nullptr;
  }
  auto *Interface = static_cast<IP4_LINK_INTERFACE *>(PoolAllocZero(sizeof(IP4_LINK_INTERFACE)));
  if (Interface == nullptr) {
    return nullptr;
  }
  EFI_SIMPLE_NETWORK_MODE Mode{};
  const EFI_STATUS Status = Mnp->GetModeData(Mnp, nullptr, &Mode);
  // EFI_NOT_STARTED only says that the managed network child is not configured yet, so it does not
  // prevent creation.
  if (EFI_ERROR(Status) && Status != EFI_NOT_STARTED) {
    PoolFree(Interface);
    return nullptr;
  }
  Interface->Signature = IP4_INTERFACE_SIGNATURE;
  InitListHead(&Interface->Link);
  Interface->RefCnt = 1;
  Interface->Controller = Controller;
  Interface->Image = Image;
  Interface->Mnp = Mnp;
  InitListHead(&Interface->ArpQues);
  InitListHead(&Interface->SentFrames);
  InitListHead(&Interface->IpInstances);
  Interface->Mac = Mode.CurrentAddress;
  Interface->BroadcastMac = Mode.BroadcastAddress;
  Interface->HwaddrLen = Mode.HwAddressSize;
  return Interface;
}

// Replaces the station address together with its ARP child. Configured stays FALSE until
// everything has succeeded, so after a failure Ip4FindSubnetInterface passes the interface over.
// The old ARP child is not restored then.
EFI_STATUS Ip4SetInterfaceAddress(IP4_LINK_INTERFACE *Interface, IP4_ADDR IpAddr, IP4_ADDR SubnetMask) {
  ASSERT(Interface->Signature == IP4_INTERFACE_SIGNATURE);
  Interface->Ip = IpAddr;
  Interface->SubnetMask = SubnetMask;
  // With a 24-bit mask, ~SubnetMask is 0x000000FF, so a station ending in 10 gets a broadcast
  // address ending in 255.
  Interface->SubnetBrdcast = IpAddr | ~SubnetMask;
  Interface->NetBrdcast = IpAddr | ~SubnetMask;
  Interface->Configured = FALSE;
  // The old ARP child goes first, so the ARP driver never sees two for one interface.
  if (Interface->ArpHandle != nullptr) {
    gBS->CloseProtocol(Interface->ArpHandle, &gEfiArpProtocolGuid, Interface->Image, Interface->Controller);
    NetDestroyServiceChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid,
                           Interface->ArpHandle);
    Interface->ArpHandle = nullptr;
    Interface->Arp = nullptr;
  }
  // Address zero needs no ARP child. Broadcast and multicast can still be sent, while a unicast
  // next hop gets EFI_NO_MAPPING from Ip4TransmitFrame.
  if (IpAddr == 0) {
    Interface->Configured = TRUE;
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = NetCreateServiceChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid,
                                            &Interface->ArpHandle);
  if (EFI_ERROR(Status)) {
    Interface->ArpHandle = nullptr;
    return Status;
  }
  Status = gBS->OpenProtocol(Interface->ArpHandle, &gEfiArpProtocolGuid, (VOID **)&Interface->Arp, Interface->Image,
                             Interface->Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (!EFI_ERROR(Status)) {
    IP4_ADDR Station = ByteSwap32(IpAddr);
    EFI_ARP_CONFIG_DATA Config = {IP4_ETHER_PROTO, 4, &Station, 0, 0, 0};
    Status = Interface->Arp->Configure(Interface->Arp, &Config);
    if (EFI_ERROR(Status)) {
      // Closed here because only this path had opened it; the child itself is destroyed below for
      // both failures.
      gBS->CloseProtocol(Interface->ArpHandle, &gEfiArpProtocolGuid, Interface->Image, Interface->Controller);
    }
  }
  if (EFI_ERROR(Status)) {
    NetDestroyServiceChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid,
                           Interface->ArpHandle);
    Interface->ArpHandle = nullptr;
    Interface->Arp = nullptr;
    return Status;
  }
  Interface->Configured = TRUE;
  return EFI_SUCCESS;
}

// Drops one reference after aborting the frames of the instance that leaves. The last reference
// also ends the driver's own frames and the receive, then frees the interface, so a caller must
// not use it afterwards.
EFI_STATUS Ip4ReleaseInterface(IP4_LINK_INTERFACE *Interface, IP4_PROTOCOL_INSTANCE *IpInstance) {
  ASSERT(Interface->Signature == IP4_INTERFACE_SIGNATURE);
  ASSERT(Interface->RefCnt > 0);
  Ip4AbortFrames(Interface, EFI_ABORTED, Ip4CancelInstanceFrame, IpInstance);
  if (--Interface->RefCnt > 0) {
    return EFI_SUCCESS;
  }
  Ip4AbortFrames(Interface, EFI_ABORTED, Ip4CancelInstanceFrame, nullptr);
  Ip4StopReceive(Interface);
  // The cancellations complete through DPCs; they must have run before the interface goes.
  DispatchQueuedDpcs();
  ASSERT(IsListEmpty(&Interface->IpInstances));
  ASSERT(IsListEmpty(&Interface->ArpQues));
  ASSERT(IsListEmpty(&Interface->SentFrames));
  if (Interface->Arp != nullptr) {
    gBS->CloseProtocol(Interface->ArpHandle, &gEfiArpProtocolGuid, Interface->Image, Interface->Controller);
    NetDestroyServiceChild(Interface->Controller, Interface->Image, &gEfiArpServiceBindingProtocolGuid,
                           Interface->ArpHandle);
  }
  // An interface that was never put on a list still has the self-linked entry from
  // Ip4NewInterface, which reads as empty.
  if (!IsListEmpty(&Interface->Link)) {
    RemoveListEntry(&Interface->Link);  // from the service's list
  }
  PoolFree(Interface);
  return EFI_SUCCESS;
}

// Posts the one receive an interface may have; a second call gets EFI_ALREADY_STARTED. After an
// error return from here, CallBack does not run for this request.
EFI_STATUS Ip4PostReceive(IP4_LINK_INTERFACE *Interface, IP4_FRAME_DONE CallBack, VOID *Context) {
  if (Interface->RecvRequest != nullptr) {
    return EFI_ALREADY_STARTED;
  }
  auto *Token = static_cast<IP4_FRAME_RX_TOKEN *>(PoolAllocZero(sizeof(IP4_FRAME_RX_TOKEN)));
  if (Token == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnFrameReceived, Token, &Token->MnpToken.Event))) {
    PoolFree(Token);
    return EFI_OUT_OF_RESOURCES;
  }
  Token->Signature = IP4_FRAME_RX_SIGNATURE;
  Token->Interface = Interface;
  Token->CallBack = CallBack;
  Token->Context = Context;
  Token->MnpToken.Status = EFI_NOT_READY;
  // Recorded before Receive, because the completion DPC clears it; set afterwards, it could name a
  // token that is already finished.
  Interface->RecvRequest = Token;
  const EFI_STATUS Status = Interface->Mnp->Receive(Interface->Mnp, &Token->MnpToken);
  if (EFI_ERROR(Status)) {
    Interface->RecvRequest = nullptr;
    FreeRxToken(Token);
  }
  return Status;
}

VOID Ip4StopReceive(IP4_LINK_INTERFACE *Interface) {
  // At TPL_CALLBACK the receive's DPC cannot run between reading RecvRequest and clearing it, so
  // the token stays valid in between.
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  IP4_FRAME_RX_TOKEN *Token = Interface->RecvRequest;
  if (Token != nullptr) {
    // Cleared before Cancel, so a new receive can be posted without waiting. The cancelled token
    // is freed later by its own DPC, through the error path.
    Interface->RecvRequest = nullptr;
    Interface->Mnp->Cancel(Interface->Mnp, &Token->MnpToken);
  }
  gBS->RestoreTPL(OldTpl);
}

// Chooses the destination MAC by next hop: broadcast, mapped multicast or ARP. EFI_SUCCESS may
// only mean that the frame waits for ARP; the outcome then comes through CallBack. On an error
// return CallBack is not run here and the packet stays with the caller.
EFI_STATUS Ip4TransmitFrame(IP4_LINK_INTERFACE *Interface, IP4_PROTOCOL_INSTANCE *IpInstance, NET_PACKET *Packet,
                            IP4_ADDR NextHop, IP4_FRAME_DONE CallBack, VOID *Context) {
  ASSERT(Interface->Configured);
  IP4_FRAME_TX_TOKEN *Token = NewTxToken(Interface, IpInstance, Packet, CallBack, Context);
  if (Token == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  if (NextHop == IP4_ALLONE_ADDRESS) {
    Token->DstMac = Interface->BroadcastMac;
  } else if (Ip4IsMulticast(NextHop)) {
    Status = Ip4MulticastMacOf(Interface->Mnp, NextHop, &Token->DstMac);
  } else if (Interface->Arp == nullptr) {
    Status = EFI_NO_MAPPING;
  } else {
    IP4_ADDR Target = ByteSwap32(NextHop);
    // Without an event this only asks for an address already known. EFI_NOT_READY means there is
    // none, so the frame has to wait.
    Status = Interface->Arp->Request(Interface->Arp, &Target, nullptr, &Token->DstMac);
    if (Status == EFI_NOT_READY) {
      // Frames to one next hop wait together for one resolution.
      for (EFI_LIST_ENTRY *Link = Interface->ArpQues.ForwardLink; Link != &Interface->ArpQues;
           Link = Link->ForwardLink) {
        IP4_FRAME_ARP_QUEUE *Que = LinkOwner<IP4_FRAME_ARP_QUEUE>(Link);
        if (Que->Ip == Target) {
          // Added at the tail, so that frames to one hop leave in the order they came.
          InsertEntryAtTail(&Que->Frames, &Token->Link);
          return EFI_SUCCESS;
        }
      }
      IP4_FRAME_ARP_QUEUE *Que = NewArpQue(Interface, NextHop);
      if (Que == nullptr) {
        FreeTxToken(Token);
        return EFI_OUT_OF_RESOURCES;
      }
      // The ARP service signals the event also when it answers from its cache.
      Status = Interface->Arp->Request(Interface->Arp, &Que->Ip, Que->OnResolved, Que->Mac.Addr);
      if (EFI_ERROR(Status) && Status != EFI_NOT_READY) {
        // The queue holds no frames and is not linked yet, so it goes without any callback and the
        // caller learns of the failure from the status.
        FreeArpQue(Que, EFI_NO_MAPPING);
        FreeTxToken(Token);
        return Status;
      }
      InsertEntryAtTail(&Que->Frames, &Token->Link);
      InsertEntryAtHead(&Interface->ArpQues, &Que->Link);
      return EFI_SUCCESS;
    }
  }
  if (EFI_ERROR(Status)) {
    FreeTxToken(Token);
    return Status;
  }
  InsertEntryAtTail(&Interface->SentFrames, &Token->Link);
  Status = Interface->Mnp->Transmit(Interface->Mnp, &Token->MnpToken);
  if (EFI_ERROR(Status)) {
    // Unlike in OnArpResolvedDpc, no callback is run: the caller is still here to receive the
    // status.
    RemoveListEntry(&Token->Link);
    FreeTxToken(Token);
  }
  return Status;
}

// Withdraws the frames the filter picks, or all of them with a null filter. Waiting frames end at
// once and their callbacks get IoStatus. Frames already with the managed network are only
// cancelled; their callbacks run from the completion DPC with the status found in the token.
VOID Ip4AbortFrames(IP4_LINK_INTERFACE *Interface, EFI_STATUS IoStatus, IP4_FRAME_TO_CANCEL FrameToCancel,
                    VOID *Context) {
  ForEachSafe<IP4_FRAME_ARP_QUEUE>(&Interface->ArpQues, [&](IP4_FRAME_ARP_QUEUE *Que) {
    ForEachSafe<IP4_FRAME_TX_TOKEN>(&Que->Frames, [&](IP4_FRAME_TX_TOKEN *Token) {
      if (FrameToCancel == nullptr || FrameToCancel(Token, Context)) {
        RemoveListEntry(&Token->Link);
        Token->CallBack(Token->IpInstance, Token->Packet, IoStatus, 0, Token->Context);
        FreeTxToken(Token);
      }
    });
    // The queue itself goes in the DPC its cancellation triggers.
    if (IsListEmpty(&Que->Frames)) {
      // No address has been delivered, so Mac is still zero and OnArpResolvedDpc takes its
      // EFI_NO_MAPPING path, which frees the empty queue.
      Interface->Arp->Cancel(Interface->Arp, &Que->Ip, Que->OnResolved);
    }
  });
  ForEachSafe<IP4_FRAME_TX_TOKEN>(&Interface->SentFrames, [&](IP4_FRAME_TX_TOKEN *Token) {
    if (FrameToCancel == nullptr || FrameToCancel(Token, Context)) {
      Interface->Mnp->Cancel(Interface->Mnp, &Token->MnpToken);
    }
  });
}

// Returns the first configured interface whose subnet holds Ip, or null. With a 24-bit mask, last
// octets 10 and 77 differ by XOR 71, which the mask clears, so they match. A zero mask matches
// every address.
IP4_LINK_INTERFACE *Ip4FindSubnetInterface(EFI_LIST_ENTRY *Interfaces, IP4_ADDR Ip) {
  for (EFI_LIST_ENTRY *Link = Interfaces->ForwardLink; Link != Interfaces; Link = Link->ForwardLink) {
    IP4_LINK_INTERFACE *Interface = LinkOwner<IP4_LINK_INTERFACE>(Link);
    if (Interface->Configured && ((Ip ^ Interface->Ip) & Interface->SubnetMask) == 0) {
      return Interface;
    }
  }
  return nullptr;
}

INTN Ip4GetCastType(IP4_ADDR IpAddr, const IP4_LINK_INTERFACE *Interface) {
  // The station address is tested first. Under a 32-bit mask the broadcast address equals it, and
  // IP4_LOCAL_HOST then wins.
  if (IpAddr == Interface->Ip) {
    return IP4_LOCAL_HOST;
  }
  if (IpAddr == Interface->SubnetBrdcast) {
    return IP4_SUBNET_BROADCAST;
  }
  if (IpAddr == Interface->NetBrdcast) {
    return IP4_NET_BROADCAST;
  }
  return IP4_NOT_CAST;
}

// Takes the group in host order and converts it for the managed network; FALSE selects the IPv4
// mapping.
EFI_STATUS Ip4MulticastMacOf(EFI_MANAGED_NETWORK_PROTOCOL *Mnp, IP4_ADDR Multicast, EFI_MAC_ADDRESS *Mac) {
  EFI_IP_ADDRESS Group{};
  Group.v4 = NetIp4ToAddress(Multicast);
  return Mnp->McastIpToMac(Mnp, FALSE, &Group, Mac);
}
