/*
 * Runs one managed network child for a service: makes it on the controller, hands incoming frames
 * to OnFrame and sends frames out through it. MnpLinkOpen comes first, MnpLinkConfigure then lets
 * traffic flow, and MnpLinkClose takes it all down, also after an open that failed halfway.
 * PostReceive and ReceiveNotify form the receive loop around a single token; the flags in MNP_LINK
 * tell them whether a receive may be posted and whether the token's event has been used.
 */
#include "MnpLink.h"

#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ServiceDriver.h"

namespace {

VOID EFIAPI ReceiveNotify(EFI_EVENT, VOID *Context);

VOID PostReceive(MNP_LINK *Link) {
  // The frame handler may have reset the link meanwhile, as Dhcp4FinishClient does, so a
  // notification that comes back here must not post again.
  if (!Link->Configured || Link->Receiving) {
    return;
  }
  EFI_EVENT Fresh = nullptr;
  if (Link->Heard && !EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ReceiveNotify, Link, &Fresh))) {
    gBS->CloseEvent(Link->Spent);
    Link->Spent = Link->RxToken.Event;
    Link->RxToken.Event = Fresh;
    Link->Heard = FALSE;
  }
  Link->RxToken.Status = EFI_NOT_READY;
  Link->RxToken.Packet.RxData = nullptr;
  Link->Receiving = !EFI_ERROR(Link->Mnp->Receive(Link->Mnp, &Link->RxToken));
}

VOID EFIAPI ReceiveNotify(EFI_EVENT, VOID *Context) {
  auto *Link = static_cast<MNP_LINK *>(Context);
  Link->Receiving = FALSE;
  Link->Heard = TRUE;
  EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData = Link->RxToken.Packet.RxData;
  if (Link->RxToken.Status == EFI_SUCCESS && RxData != nullptr) {
    Link->OnFrame(Link->Context, RxData);
    // The frame is only borrowed: this gives the buffer back, so OnFrame must copy whatever it
    // keeps.
    gBS->SignalEvent(RxData->RecycleEvent);
  }
  // An aborted receive comes from a reset or a close and ends the loop; after other failures it
  // goes on.
  if (Link->RxToken.Status != EFI_ABORTED) {
    PostReceive(Link);
  }
}

}  // namespace

EFI_STATUS MnpLinkOpen(OUT MNP_LINK *Link, IN EFI_HANDLE Controller, IN EFI_HANDLE Image, IN MNP_LINK_ON_FRAME OnFrame,
                       IN VOID *Context) {
  ZeroMem(Link, sizeof *Link);
  Link->Controller = Controller;
  Link->Image = Image;
  Link->OnFrame = OnFrame;
  Link->Context = Context;
  EFI_SERVICE_BINDING_PROTOCOL *Binding = nullptr;
  EFI_STATUS Status =
      gBS->OpenProtocol(Controller, &gEfiManagedNetworkServiceBindingProtocolGuid, reinterpret_cast<VOID **>(&Binding),
                        Image, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = Binding->CreateChild(Binding, &Link->ChildHandle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->OpenProtocol(Link->ChildHandle, &gEfiManagedNetworkProtocolGuid, reinterpret_cast<VOID **>(&Link->Mnp),
                             Image, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ReceiveNotify, Link, &Link->RxToken.Event);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Link->Spent);  // a stand-in until one is spent
  }
  if (!EFI_ERROR(Status)) {
    // Transmits finish inside Transmit; the event is there because the token must name one.
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Link->TxToken.Event);
  }
  if (EFI_ERROR(Status)) {
    MnpLinkClose(Link);
  }
  return Status;
}

EFI_STATUS MnpLinkConfigure(IN MNP_LINK *Link, IN EFI_MANAGED_NETWORK_CONFIG_DATA *Config OPTIONAL) {
  // ReceiveNotify runs at TPL_CALLBACK, so it can't see the child reconfigured while the flags
  // still tell of the old state.
  TplGuard Guard(TPL_CALLBACK);
  const EFI_STATUS Status = Link->Mnp->Configure(Link->Mnp, Config);
  Link->Configured = Config != nullptr && !EFI_ERROR(Status);
  if (Config == nullptr) {
    Link->Receiving = FALSE;  // the reset aborted the receive
  }
  PostReceive(Link);
  return Status;
}

EFI_STATUS MnpLinkSend(IN MNP_LINK *Link, IN CONST UINT8 *Destination, IN UINT16 EtherType, IN VOID *Data,
                       IN UINT32 Length) {
  EFI_MAC_ADDRESS To = {};
  CopyMem(To.Addr, Destination, ETHER_ADDRESS_SIZE);
  EFI_MANAGED_NETWORK_TRANSMIT_DATA &TxData = Link->TxData;
  TxData = {};
  // To and Data need to last only until Transmit returns. With HeaderLength left at zero, the
  // managed network builds the Ethernet header from this address and the type.
  TxData.DestinationAddress = &To;
  TxData.ProtocolType = EtherType;
  TxData.DataLength = Length;
  TxData.FragmentCount = 1;
  TxData.FragmentTable[0] = {Length, Data};
  Link->TxToken.Packet.TxData = &TxData;
  EFI_STATUS Status = Link->Mnp->Transmit(Link->Mnp, &Link->TxToken);
  // Transmit's own status tells whether the frame was accepted, the token's how sending it ended.
  return EFI_ERROR(Status) ? Status : Link->TxToken.Status;
}

EFI_STATUS MnpLinkMode(IN MNP_LINK *Link, OUT EFI_SIMPLE_NETWORK_MODE *Mode) {
  const EFI_STATUS Status = Link->Mnp->GetModeData(Link->Mnp, nullptr, Mode);
  // An unconfigured child answers EFI_NOT_STARTED but still reports the card's mode.
  return Status == EFI_NOT_STARTED ? EFI_SUCCESS : Status;
}

EFI_STATUS MnpLinkAdopt(IN MNP_LINK *Link, IN EFI_HANDLE Child) {
  VOID *Mnp = nullptr;
  // The open is made for its record, not for the pointer; MnpLinkRelease must name the same Child
  // to remove it.
  return gBS->OpenProtocol(Link->ChildHandle, &gEfiManagedNetworkProtocolGuid, &Mnp, Link->Image, Child,
                           EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
}

VOID MnpLinkRelease(IN MNP_LINK *Link, IN EFI_HANDLE Child) {
  gBS->CloseProtocol(Link->ChildHandle, &gEfiManagedNetworkProtocolGuid, Link->Image, Child);
}

VOID MnpLinkClose(IN MNP_LINK *Link) {
  if (Link->Mnp != nullptr) {
    // Stopping the child first cancels the posted receive, so the events closed below are no
    // longer in its hands.
    Link->Mnp->Configure(Link->Mnp, nullptr);
    gBS->CloseProtocol(Link->ChildHandle, &gEfiManagedNetworkProtocolGuid, Link->Image, Link->Controller);
    Link->Mnp = nullptr;
  }
  if (Link->RxToken.Event != nullptr) {
    gBS->CloseEvent(Link->RxToken.Event);
    Link->RxToken.Event = nullptr;
  }
  if (Link->TxToken.Event != nullptr) {
    gBS->CloseEvent(Link->TxToken.Event);
    Link->TxToken.Event = nullptr;
  }
  if (Link->Spent != nullptr) {
    gBS->CloseEvent(Link->Spent);
    Link->Spent = nullptr;
  }
  if (Link->ChildHandle != nullptr) {
    EFI_SERVICE_BINDING_PROTOCOL *Binding = nullptr;
    if (!EFI_ERROR(gBS->OpenProtocol(Link->Controller, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                     reinterpret_cast<VOID **>(&Binding), Link->Image, Link->Controller,
                                     EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
      // The BY_DRIVER open has to be gone by now, or removing the child's protocol would make the
      // firmware disconnect this driver from it.
      Binding->DestroyChild(Binding, Link->ChildHandle);
    }
    Link->ChildHandle = nullptr;
  }
  Link->Configured = FALSE;
  Link->Receiving = FALSE;
}
