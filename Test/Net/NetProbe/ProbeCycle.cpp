// cycle ROUNDS: with children of every service open, disconnects and reconnects the card ROUNDS times, then
// unloads ARP, DHCP4 and the managed network service in turn, each with a child still open.
#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Arp.h>
#include <Protocol/Dhcp4.h>
#include <Protocol/ManagedNetwork.h>
#include <Protocol/SimpleNetwork.h>

#include "NetProbeSupport.h"

namespace {

// Driver must equal the driver's English component name exactly, as ProbeFindDriverImage compares
// it whole.
struct SERVICE {
  EFI_GUID *Binding;
  EFI_GUID *Protocol;
  CONST CHAR16 *Driver;
};

// The order matters twice. OpenChildren treats entry 0 as ARP, and the unloading follows the
// table, so the managed network service, which the other two are built on, goes last.
constexpr SERVICE kServices[] = {
    {&gEfiArpServiceBindingProtocolGuid, &gEfiArpProtocolGuid, u"ARP Driver"},
    {&gEfiDhcp4ServiceBindingProtocolGuid, &gEfiDhcp4ProtocolGuid, u"DHCP4 Driver"},
    {&gEfiManagedNetworkServiceBindingProtocolGuid, &gEfiManagedNetworkProtocolGuid, u"Managed Network Driver"},
};

// An error counts as absence, and that includes the one HandleProtocol gives for a handle that no
// longer exists. A destroyed child can therefore be asked about.
BOOLEAN Has(EFI_HANDLE Handle, EFI_GUID *Protocol) {
  VOID *Interface = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(Handle, Protocol, &Interface));
}

// A child of every service, the ARP one configured so that it holds state of its own.
EFI_STATUS OpenChildren(EFI_HANDLE Nic, EFI_HANDLE (&Children)[3]) {
  for (UINTN Index = 0; Index < 3; Index++) {
    VOID *Interface = nullptr;
    EFI_STATUS Status =
        ProbeCreateChild(Nic, kServices[Index].Binding, kServices[Index].Protocol, &Children[Index], &Interface);
    if (EFI_ERROR(Status)) {
      PrintToConOut(u"cycle: no %s child: %r\r\n", kServices[Index].Driver, Status);
      return Status;
    }
    // Entry 0 is the ARP service, which is what makes the casts of Interface below valid.
    if (Index == 0) {
      EFI_IPv4_ADDRESS Station = {{10, 251, 0, 2}};
      EFI_ARP_CONFIG_DATA Config = {0x0800, 4, &Station, 0, 0, 0};
      static_cast<EFI_ARP_PROTOCOL *>(Interface)->Configure(static_cast<EFI_ARP_PROTOCOL *>(Interface), &Config);
    }
  }
  return EFI_SUCCESS;
}

// Children and kServices run in parallel: each handle is asked for the protocol of the service
// that made it.
BOOLEAN AllGone(EFI_HANDLE (&Children)[3]) {
  for (UINTN Index = 0; Index < 3; Index++) {
    if (Has(Children[Index], kServices[Index].Protocol)) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

// Runs one round when no count is given; a count of 0 goes straight to the unloading. The rounds
// stop at the first one that fails.
EFI_STATUS ProbeCycle(IN PROBE_ARGUMENTS *Arguments) {
  const UINTN Rounds = Arguments->Count == 2 ? StrDecimalToNative(Arguments->Words[1]) : 1;
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiSimpleNetworkProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_HANDLE Children[3] = {};
  for (UINTN Round = 0; Round < Rounds; Round++) {
    EFI_STATUS Status = OpenChildren(Nic, Children);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // The null driver and child arguments disconnect every driver from the card, with the three
    // children still open.
    Status = gBS->DisconnectController(Nic, nullptr, nullptr);
    const BOOLEAN Clean = AllGone(Children) && !Has(Nic, &gEfiManagedNetworkServiceBindingProtocolGuid) &&
                          !Has(Nic, &gEfiArpServiceBindingProtocolGuid);
    // Reconnects even after a failed disconnect, so that the line printed below covers both halves
    // of the round.
    const EFI_STATUS Connected = gBS->ConnectController(Nic, nullptr, nullptr, TRUE);
    const BOOLEAN Back = Has(Nic, &gEfiManagedNetworkServiceBindingProtocolGuid) &&
                         Has(Nic, &gEfiArpServiceBindingProtocolGuid) && Has(Nic, &gEfiDhcp4ServiceBindingProtocolGuid);
    PrintToConOut(u"cycle: disconnect %r%s, connect %r%s\r\n", Status, Clean ? u"" : u" (left children)", Connected,
                  Back ? u"" : u" (services missing)");
    if (EFI_ERROR(Status) || EFI_ERROR(Connected) || !Clean || !Back) {
      return EFI_DEVICE_ERROR;
    }
  }
  // The last disconnect took the earlier children with it, so the unloading gets new ones.
  EFI_STATUS Status = OpenChildren(Nic, Children);
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < 3; Index++) {
    EFI_HANDLE Image = ProbeFindDriverImage(kServices[Index].Driver);
    Status = Image == nullptr ? EFI_NOT_FOUND : gBS->UnloadImage(Image);
    // Checks both sides of an unload: the service must be gone from the card and the protocol from
    // the child that was still open.
    const BOOLEAN Gone = !Has(Nic, kServices[Index].Binding) && !Has(Children[Index], kServices[Index].Protocol);
    PrintToConOut(u"cycle: unload %s: %r%s\r\n", kServices[Index].Driver, Status, Gone ? u"" : u" (left behind)");
    // Anything left behind fails the run even if UnloadImage succeeded, and it replaces an earlier
    // EFI_NOT_FOUND or unload error.
    if (!Gone) {
      Status = EFI_DEVICE_ERROR;
    }
  }
  return Status;
}
