// arp PEER STATION SECONDS: resolves PEER through an ARP child with STATION, then answers for STATION.
// vlan ID PEER STATION SECONDS: the same on VLAN ID, made for the purpose and removed afterwards.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Arp.h>
#include <Protocol/ManagedNetwork.h>
#include <Protocol/VlanConfig.h>

#include "NetProbeSupport.h"

// Both addresses are parsed before anything is created, so a bad word needs no cleanup. After that
// the child lives through the resolution and the serving time, and its result is printed whether
// or not Peer answered.
EFI_STATUS ProbeResolve(IN EFI_HANDLE Handle, IN CONST CHAR16 *Peer, IN CONST CHAR16 *Station, IN UINTN Seconds) {
  EFI_IPv4_ADDRESS PeerIp;
  EFI_IPv4_ADDRESS StationIp;
  if (!ProbeParseIp(Peer, &PeerIp) || !ProbeParseIp(Station, &StationIp)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Child = nullptr;
  EFI_ARP_PROTOCOL *Arp = nullptr;
  EFI_STATUS Status = ProbeCreateChild(Handle, &gEfiArpServiceBindingProtocolGuid, &gEfiArpProtocolGuid, &Child,
                                       reinterpret_cast<VOID **>(&Arp));
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"arp: no child: %r\r\n", Status);
    return Status;
  }
  // 0x0800 with length 4 means IPv4 addresses. The three zeros leave entry time-out, retry count
  // and retry interval to the driver's defaults.
  EFI_ARP_CONFIG_DATA Config = {0x0800, 4, &StationIp, 0, 0, 0};
  EFI_EVENT Resolved = nullptr;
  // Sized for the largest hardware address UEFI allows, 32 bytes; Ethernet fills the first 6. The
  // zeros matter, as an unanswered request is told by them below.
  UINT8 Mac[32] = {};
  Status = Arp->Configure(Arp, &Config);
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Resolved);
  }
  if (!EFI_ERROR(Status)) {
    Status = Arp->Request(Arp, &PeerIp, Resolved, Mac);
    // Request returns success at once when the address is already cached. EFI_NOT_READY means the
    // query is under way and Resolved will be signaled when it ends, with or without an answer.
    if (Status == EFI_NOT_READY) {
      Status = ProbeWait(Resolved, 5000) ? EFI_SUCCESS : EFI_TIMEOUT;
    }
  }
  const UINT8 Zero[6] = {};
  if (!EFI_ERROR(Status) && CompareMem(Mac, Zero, 6) == 0) {
    Status = EFI_NOT_FOUND;  // the retries ran out
  }
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"arp: %s not resolved: %r\r\n", Peer, Status);
  } else {
    PrintToConOut(u"arp: %s is at ", Peer);
    ProbePrintMac(u"", Mac);
    PrintToConOut(u"arp: serving %s\r\n", Station);
    // The child stays configured during this time, which is what makes the ARP service answer for
    // Station.
    ProbeIdle(Seconds * 1000);
    UINT32 Length = 0;
    UINT32 Count = 0;
    EFI_ARP_FIND_DATA *Entries = nullptr;
    // A null address with no refresh lists the cached entries as they are. The driver allocates
    // the list and the caller frees it.
    if (!EFI_ERROR(Arp->Find(Arp, TRUE, nullptr, &Length, &Count, &Entries, FALSE))) {
      PrintToConOut(u"arp: %d cached\r\n", Count);
      PoolFree(Entries);
    }
  }
  if (Resolved != nullptr) {
    gBS->CloseEvent(Resolved);
  }
  ProbeDestroyChild(Handle, &gEfiArpServiceBindingProtocolGuid, Child);
  return Status;
}

// Needs four words, the command's own included, and works on the first untagged card with an ARP
// service.
EFI_STATUS ProbeArp(IN PROBE_ARGUMENTS *Arguments) {
  if (Arguments->Count != 4) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiArpServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    PrintToConOut(u"arp: no ARP service\r\n");
    return EFI_NOT_FOUND;
  }
  return ProbeResolve(Nic, Arguments->Words[1], Arguments->Words[2], StrDecimalToNative(Arguments->Words[3]));
}

// Makes the VLAN, finds the new handle by its device path, runs the same resolution there, and
// removes the VLAN even if the resolution failed.
EFI_STATUS ProbeVlan(IN PROBE_ARGUMENTS *Arguments) {
  if (Arguments->Count != 5) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT16 VlanId = static_cast<UINT16>(StrDecimalToNative(Arguments->Words[1]));
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiVlanConfigProtocolGuid, 0);
  EFI_VLAN_CONFIG_PROTOCOL *Vlans = nullptr;
  if (Nic == nullptr ||
      EFI_ERROR(gBS->HandleProtocol(Nic, &gEfiVlanConfigProtocolGuid, reinterpret_cast<VOID **>(&Vlans)))) {
    PrintToConOut(u"vlan: no VLAN configuration\r\n");
    return EFI_NOT_FOUND;
  }
  // The last argument is the priority, which the listing below prints back.
  EFI_STATUS Status = Vlans->Set(Vlans, VlanId, 3);
  // A successful Set isn't enough: the tagged handle must also offer the managed network service,
  // otherwise the result is EFI_NOT_FOUND.
  EFI_HANDLE Tagged = ProbeFindHandle(&gEfiManagedNetworkServiceBindingProtocolGuid, VlanId);
  if (EFI_ERROR(Status) || Tagged == nullptr) {
    PrintToConOut(u"vlan: %d not made: %r\r\n", VlanId, Status);
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  UINT16 Count = 0;
  EFI_VLAN_FIND_DATA *Found = nullptr;
  // A null VLAN number asks for all those configured, so the first entry printed may be another
  // VLAN than the one just made.
  if (!EFI_ERROR(Vlans->Find(Vlans, nullptr, &Count, &Found))) {
    PrintToConOut(u"vlan: %d configured, first %d priority %d\r\n", Count, Found[0].VlanId, Found[0].Priority);
    PoolFree(Found);
  }
  // ProbeResolve needs the ARP service binding on this handle, so the drivers above the managed
  // network are connected to it, recursively, first.
  gBS->ConnectController(Tagged, nullptr, nullptr, TRUE);
  Status = ProbeResolve(Tagged, Arguments->Words[2], Arguments->Words[3], StrDecimalToNative(Arguments->Words[4]));
  const EFI_STATUS Removed = Vlans->Remove(Vlans, VlanId);
  // Looking the handle up again shows whether the removal took it away; the answer is printed but
  // doesn't change the status.
  PrintToConOut(u"vlan: removed %d: %r, handle %s\r\n", VlanId, Removed,
                ProbeFindHandle(&gEfiManagedNetworkServiceBindingProtocolGuid, VlanId) == nullptr ? u"gone" : u"left");
  // A failed resolution takes precedence over the result of the removal.
  return EFI_ERROR(Status) ? Status : Removed;
}
