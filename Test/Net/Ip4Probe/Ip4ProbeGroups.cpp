// groups STATION MASK GROUP SECONDS: two UDP children join GROUP (one report goes out for both), one of them
// reports the first datagram sent to the group within SECONDS, then both leave it (the last leave is announced).
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4ProbeSupport.h"

namespace {

constexpr UINT8 kUdp = 17;

// The first datagram to the group within Seconds, its size reported.
VOID AwaitGroupDatagram(EFI_IP4_PROTOCOL *Ip4, UINTN Seconds) {
  EFI_EVENT Received = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Received))) {
    return;
  }
  EFI_IP4_COMPLETION_TOKEN Token{Received, EFI_NOT_READY, {}};
  if (!EFI_ERROR(Ip4->Receive(Ip4, &Token))) {
    // The whole time passes, so that the querier's queries are answered meanwhile.
    bool Done = false;
    for (UINTN Tries = 0; Tries < Seconds * 100; Tries++) {
      Ip4->Poll(Ip4);
      if (ProbeWait(Received, 10) && !Done && !EFI_ERROR(Token.Status)) {
        EFI_IP4_RECEIVE_DATA *RxData = Token.Packet.RxData;
        ProbePrintIp(u"ip4: group datagram to ", RxData->Header->DestinationAddress.Addr);
        PrintToConOut(u"ip4: group datagram of %d bytes\r\n", RxData->DataLength);
        gBS->SignalEvent(RxData->RecycleSignal);
        Done = true;
      }
    }
    if (!Done) {
      Ip4->Cancel(Ip4, &Token);
    }
  }
  gBS->CloseEvent(Received);
}

}  // namespace

EFI_STATUS Ip4ProbeGroups(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{}, Group{};
  if (Arguments->Count != 5 || !ProbeParseIp(Arguments->Words[1], &Station) ||
      !ProbeParseIp(Arguments->Words[2], &Mask) || !ProbeParseIp(Arguments->Words[3], &Group)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Seconds = StrDecimalToNative(Arguments->Words[4]);
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = ProbeSetStation(Nic, Station, Mask);
  EFI_HANDLE Children[2] = {};
  EFI_IP4_PROTOCOL *Ip4[2] = {};
  for (UINTN Index = 0; Index < 2 && !EFI_ERROR(Status); Index++) {
    Status = Ip4ProbeOpenChild(Nic, kUdp, FALSE, &Children[Index], &Ip4[Index]);
    if (!EFI_ERROR(Status)) {
      Status = Ip4[Index]->Groups(Ip4[Index], TRUE, &Group);
      PrintToConOut(u"ip4: child %d joined: %r\r\n", Index, Status);
    }
  }
  if (!EFI_ERROR(Status)) {
    AwaitGroupDatagram(Ip4[0], Seconds);
  }
  for (UINTN Index = 0; Index < 2; Index++) {
    if (Ip4[Index] != nullptr) {
      PrintToConOut(u"ip4: child %d left: %r\r\n", Index, Ip4[Index]->Groups(Ip4[Index], FALSE, &Group));
      Ip4[Index]->Configure(Ip4[Index], nullptr);
    }
    if (Children[Index] != nullptr) {
      ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Children[Index]);
    }
  }
  ProbeIdle(500);
  return Status;
}
