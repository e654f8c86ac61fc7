// deferred: the completions that users queue deferred work from (as IPv4 does, at TPL_NOTIFY) have had that
// work run when the member that completed them returns: a managed network Cancel and Transmit, an ARP Cancel.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Arp.h>
#include <Protocol/Dpc.h>
#include <Protocol/ManagedNetwork.h>

#include "NetProbeSupport.h"

namespace {

// Set by ProbeDeferred before the event exists, since QueueWork uses it without a check.
DPC_PROTOCOL *gDpc = nullptr;
// Counts the runs of Deferred since the last RanOnce, which sets it back to 0.
UINTN gRan = 0;

VOID EFIAPI Deferred(VOID *) {
  gRan++;
}

// What a completion notification of the IPv4 driver does: queue the real work and nothing else.
VOID EFIAPI QueueWork(EFI_EVENT, VOID *) {
  // The work is queued for TPL_CALLBACK, below the TPL_NOTIFY of this notification. It runs when
  // the queue is dispatched, and that dispatch is what the checks look for.
  gDpc->QueueDpc(gDpc, TPL_CALLBACK, Deferred, nullptr);
}

// Passes for exactly one run; 0 and 2 both fail. The count is cleared in either case, so one call
// belongs to each completion.
BOOLEAN RanOnce(CONST CHAR16 *What) {
  const BOOLEAN Ran = gRan == 1;
  PrintToConOut(u"deferred: %s %s\r\n", What, Ran ? u"ran its work" : u"left its work queued");
  gRan = 0;
  return Ran;
}

// Event goes through two completions on one child, a cancelled receive and a transmit. Neither is
// waited for: RanOnce is asked directly after the call returns, so work that runs later counts as
// left queued.
EFI_STATUS CheckManagedNetwork(EFI_EVENT Event) {
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiManagedNetworkServiceBindingProtocolGuid, 0);
  EFI_HANDLE Child = nullptr;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp = nullptr;
  EFI_STATUS Status = ProbeCreateChild(Nic, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                       &gEfiManagedNetworkProtocolGuid, &Child, reinterpret_cast<VOID **>(&Mnp));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_MANAGED_NETWORK_CONFIG_DATA Config = {};
  Config.ProtocolTypeFilter = 0x88B5;
  Config.EnableUnicastReceive = TRUE;
  Status = Mnp->Configure(Mnp, &Config);
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token = {};
  Token.Event = Event;
  if (!EFI_ERROR(Status)) {
    Status = Mnp->Receive(Mnp, &Token);
  }
  if (!EFI_ERROR(Status)) {
    // Nothing else ends the receive on purpose, so the token should come back with EFI_ABORTED,
    // its event signaled within this call.
    Status = Mnp->Cancel(Mnp, &Token);
  }
  if (!EFI_ERROR(Status) && (Token.Status != EFI_ABORTED || !RanOnce(u"managed network Cancel"))) {
    Status = EFI_ABORTED;
  }
  // 46 bytes is the smallest Ethernet payload, so the frame needs no padding.
  UINT8 Payload[46] = {};
  EFI_MAC_ADDRESS Broadcast;
  SetMem(Broadcast.Addr, sizeof Broadcast.Addr, 0xFF);
  // A header length of 0 has the service build the Ethernet header itself from the destination and
  // type; the null source stands for the card's own address.
  EFI_MANAGED_NETWORK_TRANSMIT_DATA TxData = {
      &Broadcast, nullptr, 0x88B5, sizeof Payload, 0, 1, {{sizeof Payload, Payload}}};
  // The receive is over, so its token can be used again. RxData and TxData share the same union,
  // and this replaces whatever the receive left there.
  Token.Packet.TxData = &TxData;
  if (!EFI_ERROR(Status)) {
    Status = Mnp->Transmit(Mnp, &Token);
  }
  if (!EFI_ERROR(Status) && !RanOnce(u"managed network Transmit")) {
    Status = EFI_ABORTED;
  }
  // Reached after success and failure alike, so a receive still pending is dropped before the
  // child goes.
  Mnp->Configure(Mnp, nullptr);
  ProbeDestroyChild(Nic, &gEfiManagedNetworkServiceBindingProtocolGuid, Child);
  return Status;
}

EFI_STATUS CheckArp(EFI_EVENT Event) {
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiArpServiceBindingProtocolGuid, 0);
  EFI_HANDLE Child = nullptr;
  EFI_ARP_PROTOCOL *Arp = nullptr;
  EFI_STATUS Status = ProbeCreateChild(Nic, &gEfiArpServiceBindingProtocolGuid, &gEfiArpProtocolGuid, &Child,
                                       reinterpret_cast<VOID **>(&Arp));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_IPv4_ADDRESS Station = {{10, 251, 0, 2}};
  EFI_IPv4_ADDRESS Nobody = {{10, 251, 0, 99}};
  EFI_ARP_CONFIG_DATA Config = {0x0800, 4, &Station, 0, 0, 0};
  UINT8 Mac[32] = {};
  Status = Arp->Configure(Arp, &Config);
  if (!EFI_ERROR(Status)) {
    // The request has to stay pending for Cancel to have something to complete. Any other answer,
    // even an immediate success, therefore counts as a failure.
    Status = Arp->Request(Arp, &Nobody, Event, Mac) == EFI_NOT_READY ? EFI_SUCCESS : EFI_ABORTED;
  }
  if (!EFI_ERROR(Status)) {
    // Address and event together pick the request; cancelling it signals Event, which queues the
    // work.
    Status = Arp->Cancel(Arp, &Nobody, Event);
  }
  if (!EFI_ERROR(Status) && !RanOnce(u"ARP Cancel")) {
    Status = EFI_ABORTED;
  }
  ProbeDestroyChild(Nic, &gEfiArpServiceBindingProtocolGuid, Child);
  return Status;
}

}  // namespace

EFI_STATUS ProbeDeferred(IN PROBE_ARGUMENTS *) {
  EFI_STATUS Status = gBS->LocateProtocol(&gDpcProtocolGuid, nullptr, reinterpret_cast<VOID **>(&gDpc));
  EFI_EVENT Event = nullptr;
  if (!EFI_ERROR(Status)) {
    // A notify-signal event runs QueueWork on each signal and can't be waited on. Both checks
    // share it, and the ARP check runs only when the managed network one has passed and left the
    // count at 0.
    Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, QueueWork, nullptr, &Event);
  }
  if (!EFI_ERROR(Status)) {
    Status = CheckManagedNetwork(Event);
  }
  if (!EFI_ERROR(Status)) {
    Status = CheckArp(Event);
  }
  if (Event != nullptr) {
    gBS->CloseEvent(Event);
  }
  return Status;
}
