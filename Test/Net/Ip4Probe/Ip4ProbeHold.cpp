// hold STATION MASK SECONDS...: on the virtual clock, for each SECONDS the peer sends the first fragment of an
// echo request and then a datagram to a UDP child; once that has come, SECONDS of machine time pass at once, and
// the peer sends the other fragments. Polling the card without waiting lets no machine time pass while the peer
// is at work, so the fragment has aged by exactly SECONDS when the rest arrives.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4ProbeSupport.h"

namespace {

constexpr UINT8 kUdp = 17;
// Polls before a peer that stays silent is given up on: several seconds of the wall clock.
constexpr UINTN kMostPolls = 20000000;

// The peer's next datagram to the UDP child, polled for without letting machine time pass.
bool AwaitPeer(EFI_IP4_PROTOCOL *Ip4, EFI_EVENT Event) {
  EFI_IP4_COMPLETION_TOKEN Token{Event, EFI_NOT_READY, {}};
  if (EFI_ERROR(Ip4->Receive(Ip4, &Token))) {
    return false;
  }
  for (UINTN Polls = 0; Polls < kMostPolls && Token.Status == EFI_NOT_READY; Polls++) {
    Ip4->Poll(Ip4);
  }
  if (Token.Status == EFI_NOT_READY) {
    Ip4->Cancel(Ip4, &Token);
    return false;
  }
  if (!EFI_ERROR(Token.Status)) {
    gBS->SignalEvent(Token.Packet.RxData->RecycleSignal);
  }
  return true;
}

}  // namespace

EFI_STATUS Ip4ProbeHold(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{};
  if (Arguments->Count < 4 || !ProbeParseIp(Arguments->Words[1], &Station) ||
      !ProbeParseIp(Arguments->Words[2], &Mask)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Child = nullptr;
  EFI_IP4_PROTOCOL *Ip4 = nullptr;
  EFI_EVENT Event = nullptr;
  EFI_STATUS Status = ProbeSetStation(Nic, Station, Mask);
  if (!EFI_ERROR(Status)) {
    Status = Ip4ProbeOpenChild(Nic, kUdp, FALSE, &Child, &Ip4);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Event);
  }
  PrintToConOut(u"ip4: holding: %r\r\n", Status);
  for (UINTN Round = 3; Round < Arguments->Count && !EFI_ERROR(Status); Round++) {
    const UINTN Seconds = StrDecimalToNative(Arguments->Words[Round]);
    if (!AwaitPeer(Ip4, Event)) {
      Status = EFI_TIMEOUT;
      break;
    }
    ProbeIdle(Seconds * 1000);
    PrintToConOut(u"ip4: %d s passed\r\n", Seconds);
    Status = AwaitPeer(Ip4, Event) ? EFI_SUCCESS : EFI_TIMEOUT;
  }
  if (Event != nullptr) {
    gBS->CloseEvent(Event);
  }
  if (Child != nullptr) {
    Ip4->Configure(Ip4, nullptr);
    ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Child);
  }
  return Status;
}
