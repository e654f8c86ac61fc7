// release STATION MASK PEER: under the DHCP policy, with no server answering, the card is disconnected and
// connected again, then the DHCP4 driver is unloaded (the IPv4 driver must let its DHCP4 child go); the service
// then takes the static address STATION and pings PEER, and gives the address up again, so that a leak check
// sees the machine as it was.
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Ip4Config2.h>

#include "Ip4ProbeSupport.h"

EFI_STATUS Ip4ProbeRelease(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{}, Peer{};
  if (Arguments->Count != 4 || !ProbeParseIp(Arguments->Words[1], &Station) ||
      !ProbeParseIp(Arguments->Words[2], &Mask) || !ProbeParseIp(Arguments->Words[3], &Peer)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
  if (Nic == nullptr || EFI_ERROR(gBS->HandleProtocol(Nic, &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2))) {
    return EFI_NOT_FOUND;
  }
  UINT32 Policy = Ip4Config2PolicyDhcp;
  EFI_STATUS Status = Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy);
  PrintToConOut(u"ip4: dhcp policy: %r\r\n", Status);
  ProbeIdle(1500);
  // The card taken away and given back while DHCP runs: the service goes with its DHCP4 child, and comes back
  // running DHCP again under the stored policy.
  if (!EFI_ERROR(Status)) {
    Status = gBS->DisconnectController(Nic, nullptr, nullptr);
    const bool Gone = EFI_ERROR(gBS->HandleProtocol(Nic, &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2));
    const EFI_STATUS Connected = gBS->ConnectController(Nic, nullptr, nullptr, TRUE);
    PrintToConOut(u"ip4: disconnect while dhcp runs: %r%s, connect %r\r\n", Status, Gone ? u"" : u" (left behind)",
                  Connected);
    Status = EFI_ERROR(Status) ? Status : (Gone ? Connected : EFI_DEVICE_ERROR);
  }
  if (!EFI_ERROR(Status)) {
    Status = gBS->HandleProtocol(Nic, &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2);
    ProbeIdle(1500);
  }
  EFI_HANDLE Dhcp4 = ProbeFindDriverImage(u"DHCP4 Driver");
  if (!EFI_ERROR(Status)) {
    Status = Dhcp4 == nullptr ? EFI_NOT_FOUND : gBS->UnloadImage(Dhcp4);
    PrintToConOut(u"ip4: dhcp4 driver unloaded: %r\r\n", Status);
  }
  Policy = Ip4Config2PolicyStatic;
  if (!EFI_ERROR(Status)) {
    Status = Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy);
  }
  if (!EFI_ERROR(Status)) {
    Status = ProbeSetStation(Nic, Station, Mask);
  }
  EFI_HANDLE Child = nullptr;
  EFI_IP4_PROTOCOL *Ip4 = nullptr;
  if (!EFI_ERROR(Status)) {
    Status = Ip4ProbeOpenChild(Nic, 1, FALSE, &Child, &Ip4);
  }
  if (!EFI_ERROR(Status)) {
    PrintToConOut(u"ip4: 1 sent, %d received\r\n", Ip4ProbePing(Ip4, Peer, 1, 56));
    Ip4->Configure(Ip4, nullptr);
  }
  if (Child != nullptr) {
    ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Child);
  }
  Config2->SetData(Config2, Ip4Config2DataTypeManualAddress, 0, nullptr);
  return Status;
}
