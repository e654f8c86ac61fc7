// dhcp sync|async|collect: a lease through a DHCP4 child asking for the mask, router, root path and lease
// time, with a callback that sees the offers (and with collect asks to wait for more each time, so that the
// client chooses among those it kept when the try's time is up), then what Parse finds in the reply.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Dhcp4.h>

#include "NetProbeSupport.h"

namespace {

// The DHCP option that carries the root path; it is both asked for and looked up in the reply.
constexpr UINT8 kRootPath = 17;

UINTN gOffers = 0;
// Set by ProbeDhcp before the client is configured, as Callback reads it for each offer.
BOOLEAN gCollect = FALSE;

// The client calls this at each step, and the return value steers it. For an offer, EFI_SUCCESS
// lets it go on with that offer, while EFI_NOT_READY makes it wait for others. Every offer is
// counted, but only the first one's address is printed.
EFI_STATUS EFIAPI Callback(EFI_DHCP4_PROTOCOL *, VOID *, EFI_DHCP4_STATE, EFI_DHCP4_EVENT Event,
                           EFI_DHCP4_PACKET *Packet, EFI_DHCP4_PACKET **) {
  if (Event != Dhcp4RcvdOffer || Packet == nullptr) {
    return EFI_SUCCESS;
  }
  if (gOffers++ == 0) {
    ProbePrintIp(u"dhcp: offered ", Packet->Dhcp4.Header.YourAddr.Addr);
  }
  return gCollect ? EFI_NOT_READY : EFI_SUCCESS;
}

VOID ReportOptions(EFI_DHCP4_PROTOCOL *Dhcp4, EFI_DHCP4_PACKET *Reply) {
  UINT32 Count = 0;
  // The first Parse has no room for results, so EFI_BUFFER_TOO_SMALL is the expected answer and
  // Count then holds the number of options.
  if (Dhcp4->Parse(Dhcp4, Reply, &Count, nullptr) != EFI_BUFFER_TOO_SMALL || Count == 0) {
    PrintToConOut(u"dhcp: the reply has no options\r\n");
    return;
  }
  // Holds pointers into Reply, not copies. Only this array is freed afterwards, and Reply must
  // outlast it.
  auto **Options = static_cast<EFI_DHCP4_PACKET_OPTION **>(PoolAllocZero(Count * sizeof(VOID *)));
  if (Options == nullptr || EFI_ERROR(Dhcp4->Parse(Dhcp4, Reply, &Count, Options))) {
    PrintToConOut(u"dhcp: parse failed\r\n");
  } else {
    PrintToConOut(u"dhcp: %d options\r\n", Count);
    for (UINT32 Index = 0; Index < Count; Index++) {
      if (Options[Index]->OpCode == kRootPath) {
        // An option's length is one byte, at most 255, so the text and its terminator fit in 256.
        // The data in the packet has no terminator of its own.
        CHAR8 Text[256];
        CopyMem(Text, Options[Index]->Data, Options[Index]->Length);
        Text[Options[Index]->Length] = '\0';
        PrintToConOut(u"dhcp: root path %a\r\n", Text);
      }
    }
  }
  if (Options != nullptr) {
    PoolFree(Options);
  }
}

}  // namespace

// Any argument other than async or collect, or none, gives the blocking run in which the first
// offer will do.
EFI_STATUS ProbeDhcp(IN PROBE_ARGUMENTS *Arguments) {
  const BOOLEAN Async = Arguments->Count == 2 && StrCompare(Arguments->Words[1], u"async") == 0;
  gCollect = Arguments->Count == 2 && StrCompare(Arguments->Words[1], u"collect") == 0;
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiDhcp4ServiceBindingProtocolGuid, 0);
  EFI_HANDLE Child = nullptr;
  EFI_DHCP4_PROTOCOL *Dhcp4 = nullptr;
  EFI_STATUS Status = Nic == nullptr
                          ? EFI_NOT_FOUND
                          : ProbeCreateChild(Nic, &gEfiDhcp4ServiceBindingProtocolGuid, &gEfiDhcp4ProtocolGuid, &Child,
                                             reinterpret_cast<VOID **>(&Dhcp4));
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"dhcp: no child: %r\r\n", Status);
    return Status;
  }
  // Option 55 is the parameter request list: 4 bytes asking for options 1, 3, 17 and 51. All the
  // fields are bytes, so the layout matches EFI_DHCP4_PACKET_OPTION without padding and the cast
  // below holds.
  struct {
    UINT8 OpCode;
    UINT8 Length;
    UINT8 Data[4];
  } Parameters = {55, 4, {1, 3, kRootPath, 51}};
  EFI_DHCP4_PACKET_OPTION *List[] = {reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(&Parameters)};
  EFI_DHCP4_CONFIG_DATA Config = {};
  Config.Dhcp4Callback = Callback;
  Config.OptionCount = 1;
  Config.OptionList = List;
  // One wait in seconds for each try, so the array needs as many entries as the try counts say.
  // Discover and request share it.
  UINT32 Timeouts[] = {2, 2};
  Config.DiscoverTryCount = 2;
  Config.DiscoverTimeout = Timeouts;
  Config.RequestTryCount = 2;
  Config.RequestTimeout = Timeouts;
  Status = Dhcp4->Configure(Dhcp4, &Config);
  if (!EFI_ERROR(Status) && Async) {
    EFI_EVENT Done = nullptr;
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Done);
    if (!EFI_ERROR(Status)) {
      // With an event Start returns at once and signals Done when the exchange ends; with null, as
      // in the other branch, it returns only at the end.
      Status = Dhcp4->Start(Dhcp4, Done);
      PrintToConOut(u"dhcp: started: %r\r\n", Status);
      // 15 s is longer than the configured tries, which add up to 8 s: two of 2 s for discover and
      // two for request.
      if (!EFI_ERROR(Status) && !ProbeWait(Done, 15000)) {
        Status = EFI_TIMEOUT;
      }
      gBS->CloseEvent(Done);
    }
  } else if (!EFI_ERROR(Status)) {
    Status = Dhcp4->Start(Dhcp4, nullptr);
  }
  EFI_DHCP4_MODE_DATA Mode;
  if (!EFI_ERROR(Status)) {
    Status = Dhcp4->GetModeData(Dhcp4, &Mode);
  }
  // Done is signaled when the exchange ends, whatever its outcome, so only the bound state shows
  // that there is a lease.
  if (!EFI_ERROR(Status) && Mode.State != Dhcp4Bound) {
    Status = EFI_NOT_READY;
  }
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"dhcp: no lease: %r\r\n", Status);
  } else {
    PrintToConOut(u"dhcp: %d offers, lease %d s\r\n", gOffers, Mode.LeaseTime);
    ProbePrintIp(u"dhcp: address ", Mode.ClientAddress.Addr);
    ProbePrintIp(u"dhcp: mask ", Mode.SubnetMask.Addr);
    ProbePrintIp(u"dhcp: router ", Mode.RouterAddress.Addr);
    ProbePrintIp(u"dhcp: server ", Mode.ServerAddress.Addr);
    ReportOptions(Dhcp4, Mode.ReplyPacket);
  }
  // Stop comes first because an exchange may still be running after a time-out; the client is then
  // reset and its child destroyed. Failed runs come through here too.
  Dhcp4->Stop(Dhcp4);
  Dhcp4->Configure(Dhcp4, nullptr);
  ProbeDestroyChild(Nic, &gEfiDhcp4ServiceBindingProtocolGuid, Child);
  return Status;
}
