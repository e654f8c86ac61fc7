/*
 * Plays the managed network, ARP and DPC services on one controller handle, and lets a test decide
 * when sends finish, frames arrive and addresses resolve. The protocol functions reach the current
 * FakeLink through a static pointer, which has to be set while any of them may run. Transmit,
 * receive and ARP requests only park the caller's token or event. CompleteSends, Deliver and
 * Resolve later signal what was parked and then run the queued DPCs, so their work is done before
 * the test looks at the result.
 */
#include "FakeLink.h"

#include <Library/UefiBootServicesTableLib.h>

#include <algorithm>
#include <cstring>

FakeLink *FakeLink::Current = nullptr;

namespace {

FakeLink &Link() {
  return *FakeLink::Current;
}

EFI_STATUS EFIAPI MnpGetModeData(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_CONFIG_DATA *,
                                 EFI_SIMPLE_NETWORK_MODE *Mode) {
  if (Mode != nullptr) {
    *Mode = Link().Mode;
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpMcastIpToMac(EFI_MANAGED_NETWORK_PROTOCOL *, BOOLEAN, EFI_IP_ADDRESS *Ip, EFI_MAC_ADDRESS *Mac) {
  *Mac = {};
  const UINT8 Prefix[3] = {0x01, 0x00, 0x5E};
  std::memcpy(Mac->Addr, Prefix, 3);
  Mac->Addr[3] = Ip->v4.Addr[1] & 0x7F;
  Mac->Addr[4] = Ip->v4.Addr[2];
  Mac->Addr[5] = Ip->v4.Addr[3];
  return EFI_SUCCESS;
}
// Joining a group twice or leaving one not joined is an error, so unbalanced calls show up in the
// caller's status. GroupJoins counts successful joins and does not go down on a leave.
EFI_STATUS EFIAPI MnpGroups(EFI_MANAGED_NETWORK_PROTOCOL *, BOOLEAN Join, EFI_MAC_ADDRESS *Mac) {
  auto &Joined = Link().Joined;
  const std::vector<UINT8> Address(Mac->Addr, Mac->Addr + 6);
  auto Found = std::find(Joined.begin(), Joined.end(), Address);
  if (Join) {
    if (Found != Joined.end()) {
      return EFI_ALREADY_STARTED;
    }
    Joined.push_back(Address);
    Link().GroupJoins++;
    return EFI_SUCCESS;
  }
  if (Found == Joined.end()) {
    return EFI_NOT_FOUND;
  }
  Joined.erase(Found);
  return EFI_SUCCESS;
}
// Joins the fragments into one copied frame, which the test can read even after the sender has
// freed its buffers. The token stays in Sent until it is completed or cancelled.
EFI_STATUS EFIAPI MnpTransmit(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData = Token->Packet.TxData;
  // The fragment table is a variable-length tail of the structure, so it is reached by its offset
  // and indexed up to FragmentCount.
  auto *Table = reinterpret_cast<EFI_MANAGED_NETWORK_FRAGMENT_DATA *>(
      reinterpret_cast<UINT8 *>(TxData) + OFFSET_OF(EFI_MANAGED_NETWORK_TRANSMIT_DATA, FragmentTable));
  FakeLink::Frame Frame{{}, *TxData->DestinationAddress};
  for (UINT16 Index = 0; Index < TxData->FragmentCount; Index++) {
    auto *Bytes = static_cast<UINT8 *>(Table[Index].FragmentBuffer);
    Frame.Bytes.insert(Frame.Bytes.end(), Bytes, Bytes + Table[Index].FragmentLength);
  }
  Link().Wire.push_back(Frame);
  Link().Sent.push_back(Token);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpReceive(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  // Only one receive token can wait. A second is refused until Deliver or a cancel has cleared the
  // first.
  if (Link().Receive != nullptr) {
    return EFI_ACCESS_DENIED;
  }
  Link().Receive = Token;
  return EFI_SUCCESS;
}
// The token is taken off its list before its event is signalled, so a handler that posts a new
// token finds the place free. The status is set first because the handler reads it. A token that
// is not pending gets EFI_NOT_FOUND and no signal.
EFI_STATUS EFIAPI MnpCancel(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  FakeLink &L = Link();
  bool Found = false;
  if (Token == L.Receive) {
    L.Receive = nullptr;
    Found = true;
  }
  for (auto It = L.Sent.begin(); It != L.Sent.end(); ++It) {
    if (*It == Token) {
      L.Sent.erase(It);
      Found = true;
      break;
    }
  }
  if (!Found) {
    return EFI_NOT_FOUND;
  }
  Token->Status = EFI_ABORTED;
  gBS->SignalEvent(Token->Event);
  DispatchQueuedDpcs();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MnpConfigure(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_CONFIG_DATA *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI MnpCreateChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE *Child) {
  Link().MnpChildren++;
  const EFI_STATUS Status =
      gBS->InstallProtocolInterface(Child, &gEfiManagedNetworkProtocolGuid, EFI_NATIVE_INTERFACE, &Link().Mnp);
  // Recorded after the installation, because a null handle on entry is filled in by that call.
  Link().MnpChildHandles.push_back(*Child);
  return Status;
}
EFI_STATUS EFIAPI MnpDestroyChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE Child) {
  Link().MnpChildren--;
  std::erase(Link().MnpChildHandles, Child);
  return gBS->UninstallProtocolInterface(Child, &gEfiManagedNetworkProtocolGuid, &Link().Mnp);
}

EFI_STATUS EFIAPI ArpCreateChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE *Child) {
  FakeLink &L = Link();
  L.ArpChildren++;
  // Keeps the largest number alive at one time: create, create, destroy, create gives 2, not 3.
  L.ArpChildrenMost = std::max(L.ArpChildrenMost, L.ArpChildren);
  return gBS->InstallProtocolInterface(Child, &gEfiArpProtocolGuid, EFI_NATIVE_INTERFACE, &L.Arp);
}
EFI_STATUS EFIAPI ArpDestroyChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE Child) {
  Link().ArpChildren--;
  return gBS->UninstallProtocolInterface(Child, &gEfiArpProtocolGuid, &Link().Arp);
}
EFI_STATUS EFIAPI ArpConfigure(EFI_ARP_PROTOCOL *, EFI_ARP_CONFIG_DATA *) {
  return EFI_SUCCESS;
}
// Without an event this is a plain look in the cache. With one the request is parked even if the
// cache knows the address, so the test controls the moment of the answer. The caller's MAC buffer
// must stay valid until then.
EFI_STATUS EFIAPI ArpRequest(EFI_ARP_PROTOCOL *, VOID *Target, EFI_EVENT Event, VOID *Mac) {
  FakeLink &L = Link();
  UINT32 Ip;
  std::memcpy(&Ip, Target, 4);
  auto Hit = L.ArpCache.find(Ip);
  if (Event == nullptr) {
    if (Hit == L.ArpCache.end()) {
      return EFI_NOT_READY;
    }
    std::memcpy(Mac, Hit->second.Addr, sizeof(EFI_MAC_ADDRESS));
    return EFI_SUCCESS;
  }
  L.ArpRequestsWithEvent++;
  L.ArpPending.push_back({Ip, Event, static_cast<UINT8 *>(Mac)});
  return EFI_NOT_READY;
}
EFI_STATUS EFIAPI ArpCancel(EFI_ARP_PROTOCOL *, VOID *Target, EFI_EVENT Event) {
  FakeLink &L = Link();
  UINT32 Ip;
  std::memcpy(&Ip, Target, 4);
  for (auto It = L.ArpPending.begin(); It != L.ArpPending.end(); ++It) {
    // The same address may be asked for by several callers, so the event has to match too. The MAC
    // buffer is left unwritten.
    if (It->Ip == Ip && It->Event == Event) {
      L.ArpPending.erase(It);
      gBS->SignalEvent(Event);
      DispatchQueuedDpcs();
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI DpcQueue(DPC_PROTOCOL *, EFI_TPL, EFI_DPC_PROCEDURE Procedure, VOID *Context) {
  Link().Queued.push_back({Procedure, Context});
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI DpcDispatch(DPC_PROTOCOL *) {
  FakeLink &L = Link();
  if (L.Queued.empty()) {
    return EFI_NOT_FOUND;
  }
  const EFI_TPL Old = gBS->RaiseTPL(TPL_CALLBACK);
  // Each entry is copied and removed before it runs, because a procedure may queue another one.
  // Those additions are run by the same loop, in order.
  while (!L.Queued.empty()) {
    auto [Procedure, Context] = L.Queued.front();
    L.Queued.erase(L.Queued.begin());
    Procedure(Context);
  }
  gBS->RestoreTPL(Old);
  return EFI_SUCCESS;
}

VOID EFIAPI OnRecycle(EFI_EVENT, VOID *) {
  Link().Recycled++;
}

}  // namespace

FakeLink::FakeLink() {
  Current = this;
  Mnp.GetModeData = MnpGetModeData;
  Mnp.Configure = MnpConfigure;
  MnpService.CreateChild = MnpCreateChild;
  MnpService.DestroyChild = MnpDestroyChild;
  Mnp.McastIpToMac = MnpMcastIpToMac;
  Mnp.Groups = MnpGroups;
  Mnp.Transmit = MnpTransmit;
  Mnp.Receive = MnpReceive;
  Mnp.Cancel = MnpCancel;
  Mode.HwAddressSize = 6;
  Mode.MaxPacketSize = 1500;
  const UINT8 Mac[6] = {0x02, 0, 0, 0, 0, 5};
  std::memcpy(Mode.CurrentAddress.Addr, Mac, 6);
  std::memset(Mode.BroadcastAddress.Addr, 0xFF, 6);
  Mode.MediaPresent = TRUE;
  ArpService.CreateChild = ArpCreateChild;
  ArpService.DestroyChild = ArpDestroyChild;
  Arp.Configure = ArpConfigure;
  Arp.Request = ArpRequest;
  Arp.Cancel = ArpCancel;
  Dpc.QueueDpc = DpcQueue;
  Dpc.DispatchDpc = DpcDispatch;
  // Points the DPC library at this fake, so QueueDpc and DispatchDpc calls made through it arrive
  // here.
  gDpc = &Dpc;
  gBS->InstallProtocolInterface(&Controller, &gEfiArpServiceBindingProtocolGuid, EFI_NATIVE_INTERFACE, &ArpService);
  gBS->InstallProtocolInterface(&Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, EFI_NATIVE_INTERFACE,
                                &MnpService);
  // The receiver signals this event when it has finished with a frame, and OnRecycle counts it.
  gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnRecycle, nullptr, &RxData.RecycleEvent);
}

FakeLink::~FakeLink() {
  gBS->CloseEvent(RxData.RecycleEvent);
  gDpc = nullptr;
  Current = nullptr;
}

void FakeLink::CompleteSends(EFI_STATUS Status) {
  std::vector<EFI_MANAGED_NETWORK_COMPLETION_TOKEN *> Done;
  // The list is emptied before any event is signalled. A send made by a handler therefore goes
  // into the fresh list and stays pending for the next call.
  Done.swap(Sent);
  for (auto *Token : Done) {
    Token->Status = Status;
    gBS->SignalEvent(Token->Event);
  }
  DispatchQueuedDpcs();
}

// A receive token must be waiting. It is cleared before the signal, so the handler can post the
// next one. The bytes are kept in RxFrames because the receiver gets a pointer and not a copy;
// RxData is shared, so the next delivery overwrites it.
void FakeLink::Deliver(const std::vector<UINT8> &Bytes, BOOLEAN Broadcast) {
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token = Receive;
  Receive = nullptr;
  RxFrames.push_back(Bytes);
  RxData.PacketData = RxFrames.back().data();
  RxData.DataLength = UINT32(Bytes.size());
  RxData.BroadcastFlag = Broadcast;
  Token->Packet.RxData = &RxData;
  Token->Status = EFI_SUCCESS;
  gBS->SignalEvent(Token->Event);
  DispatchQueuedDpcs();
}

// Answers every request for the address and keeps the others parked. A null Mac means failure: the
// event is signalled but the buffer stays as the caller left it. The cache is not changed.
void FakeLink::Resolve(UINT32 Ip, const EFI_MAC_ADDRESS *Mac) {
  std::vector<Pending> Left;
  for (const Pending &Request : ArpPending) {
    if (Request.Ip != Ip) {
      Left.push_back(Request);
      continue;
    }
    if (Mac != nullptr) {
      std::memcpy(Request.Mac, Mac->Addr, sizeof(EFI_MAC_ADDRESS));
    }
    gBS->SignalEvent(Request.Event);
  }
  ArpPending = Left;
  DispatchQueuedDpcs();
}
