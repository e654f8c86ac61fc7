// serve STATION MASK SECONDS: the station answers pings for SECONDS while an IPv4 child polls the card without
// pause, as an application waiting on the network does; the round trips then show the driver's own cost rather
// than the period of the card's background poll.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4ProbeSupport.h"

EFI_STATUS Ip4ProbeServe(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{};
  if (Arguments->Count != 4 || !ProbeParseIp(Arguments->Words[1], &Station) ||
      !ProbeParseIp(Arguments->Words[2], &Mask)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT64 Seconds = StrDecimalToNative(Arguments->Words[3]);
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Child = nullptr;
  EFI_IP4_PROTOCOL *Ip4 = nullptr;
  EFI_EVENT Done = nullptr;
  EFI_STATUS Status = ProbeSetStation(Nic, Station, Mask);
  if (!EFI_ERROR(Status)) {
    Status = Ip4ProbeOpenChild(Nic, 1, FALSE, &Child, &Ip4);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Done);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->SetTimer(Done, TimerRelative, Seconds * 10000000);
  }
  PrintToConOut(u"ip4: serving: %r\r\n", Status);
  while (!EFI_ERROR(Status) && gBS->CheckEvent(Done) == EFI_NOT_READY) {
    Ip4->Poll(Ip4);
  }
  if (Done != nullptr) {
    gBS->CloseEvent(Done);
  }
  if (Child != nullptr) {
    Ip4->Configure(Ip4, nullptr);
    ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Child);
  }
  return Status;
}
