// The exchange runs on a DHCP4 child of the controller and drops it at the end whatever happened.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Dhcp4.h>

#include "IScsiDhcp.h"
#include "IScsiRootPath.h"

namespace {

// Gets a controller's addresses, and on request its target, from a DHCP server before the iSCSI
// login. IscsiDhcpExchange configures a DHCP4 child and starts it; while Start blocks,
// IscsiDhcpOfferCheck is called back and has a good root path written straight into the session's
// settings. Once the lease is bound, TakeLease copies the addresses, DNS servers and server
// identifier into the session. That has to come before the child is stopped and reset, as the
// reply packet belongs to the DHCP instance.
constexpr UINT8 kTagNetmask = 1;
constexpr UINT8 kTagRouter = 3;
constexpr UINT8 kTagDns = 6;
constexpr UINT8 kTagRootPath = 17;
constexpr UINT8 kTagServerId = 54;
constexpr UINT8 kTagParameters = 55;

// Context of the offer callback. It lives on the stack of IscsiDhcpExchange, which is enough
// because Start blocks and the instance is reset before that function returns.
struct OfferChoice {
  ISCSI_SESSION_SETTINGS *Config;
  BOOLEAN Taken;  // an offer's root path was taken
};

// The packet's options in a new pool array; NULL when they cannot be read.
EFI_DHCP4_PACKET_OPTION **ParseOptions(EFI_DHCP4_PROTOCOL *Dhcp, EFI_DHCP4_PACKET *Packet, UINT32 *Count) {
  *Count = 0;
  // Parse is called twice: without a list it only reports the count, with EFI_BUFFER_TOO_SMALL as
  // the expected answer. A packet without options therefore also ends here.
  if (Dhcp->Parse(Dhcp, Packet, Count, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  // The array holds pointers into the packet, so freeing it leaves the options alone, and they are
  // valid only as long as the packet is.
  auto *Options = static_cast<EFI_DHCP4_PACKET_OPTION **>(PoolAllocZero(*Count * sizeof(EFI_DHCP4_PACKET_OPTION *)));
  if (Options != nullptr && EFI_ERROR(Dhcp->Parse(Dhcp, Packet, Count, Options))) {
    PoolFree(Options);
    Options = nullptr;
  }
  return Options;
}

const EFI_DHCP4_PACKET_OPTION *FindOption(EFI_DHCP4_PACKET_OPTION **Options, UINT32 Count, UINT8 Tag) {
  for (UINT32 Index = 0; Index < Count; ++Index) {
    if (Options[Index]->OpCode == Tag) {
      return Options[Index];
    }
  }
  return nullptr;
}

// An offer is taken only with a good iSCSI root path; one without a root path may be followed by one with.
EFI_STATUS EFIAPI IscsiDhcpOfferCheck(IN EFI_DHCP4_PROTOCOL *This, IN VOID *Context, IN EFI_DHCP4_STATE,
                                      IN EFI_DHCP4_EVENT Event, IN EFI_DHCP4_PACKET *Packet, OUT EFI_DHCP4_PACKET **) {
  if (Event != Dhcp4RcvdOffer && Event != Dhcp4SelectOffer) {
    return EFI_SUCCESS;
  }
  auto *Check = static_cast<OfferChoice *>(Context);
  UINT32 Count = 0;
  EFI_DHCP4_PACKET_OPTION **Options = Packet != nullptr ? ParseOptions(This, Packet, &Count) : nullptr;
  if (Options == nullptr) {
    // EFI_NOT_READY asks the DHCP driver to go on waiting for other offers, where EFI_SUCCESS
    // would settle on this one.
    return EFI_NOT_READY;
  }
  const EFI_DHCP4_PACKET_OPTION *RootPath = FindOption(Options, Count, kTagRootPath);
  EFI_STATUS Status = EFI_NOT_READY;
  if (RootPath != nullptr) {
    Status = IscsiParseRootPath(RootPath->Data, RootPath->Length, Check->Config);
    if (EFI_ERROR(Status)) {
      DEBUG_MSG(DebugLevelError, "Scsiwire: an offer's root path is refused: %r\n", Status);
    }
    // Sticky: an offer refused after a good one does not clear it.
    Check->Taken = Check->Taken || !EFI_ERROR(Status);
  }
  PoolFree(Options);
  return Status;
}

EFI_STATUS TakeLease(EFI_DHCP4_PROTOCOL *Dhcp, ISCSI_SESSION *Session) {
  EFI_DHCP4_MODE_DATA Mode{};
  EFI_STATUS Status = Dhcp->GetModeData(Dhcp, &Mode);
  if (EFI_ERROR(Status) || Mode.State != Dhcp4Bound || Mode.ReplyPacket == nullptr) {
    return EFI_NO_MAPPING;
  }
  Session->Config.LocalIp = Mode.ClientAddress;
  Session->Config.SubnetMask = Mode.SubnetMask;
  Session->Config.Gateway = Mode.RouterAddress;
  UINT32 Count = 0;
  EFI_DHCP4_PACKET_OPTION **Options = ParseOptions(Dhcp, Mode.ReplyPacket, &Count);
  if (Options == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if (const EFI_DHCP4_PACKET_OPTION *Dns = FindOption(Options, Count, kTagDns); Dns != nullptr) {
    // Each server takes 4 bytes. A length of 12 names three, of which the first two are kept; a
    // length of 6 is malformed. The error does not end the function, so the server identifier is
    // still read and the array freed.
    if (Dns->Length == 0 || Dns->Length % 4 != 0) {
      Status = EFI_INVALID_PARAMETER;
    } else {
      CopyMem(Session->PrimaryDns.Addr, Dns->Data, 4);
      if (Dns->Length >= 8) {
        CopyMem(Session->SecondaryDns.Addr, Dns->Data + 4, 4);
      }
    }
  }
  if (const EFI_DHCP4_PACKET_OPTION *Server = FindOption(Options, Count, kTagServerId); Server != nullptr) {
    if (Server->Length != 4) {
      Status = EFI_INVALID_PARAMETER;
    } else {
      CopyMem(Session->DhcpServer.Addr, Server->Data, 4);
    }
  }
  PoolFree(Options);
  return Status;
}

}  // namespace

EFI_STATUS IscsiDhcpExchange(ISCSI_SESSION *Session) {
  const ISCSI_CONNECTION &Link = Session->Connection;
  EFI_HANDLE Child = nullptr;
  EFI_DHCP4_PROTOCOL *Dhcp = nullptr;
  EFI_STATUS Status = IscsiWaitForMedia(Link.Controller);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = NetCreateServiceChild(Link.Controller, Link.Image, &gEfiDhcp4ServiceBindingProtocolGuid, &Child);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A failure is not returned here, since the child exists by now and must be destroyed below.
  Status = gBS->OpenProtocol(Child, &gEfiDhcp4ProtocolGuid, reinterpret_cast<VOID **>(&Dhcp), Link.Image,
                             Link.Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  const BOOLEAN WantTarget = Session->Config.TargetFromDhcp != 0;
  // An option as it goes on the wire: tag, length, then the tags asked for. With length 3 the root
  // path byte lies beyond the option's end and is not requested.
  UINT8 Request[] = {kTagParameters, UINT8(WantTarget ? 4 : 3), kTagNetmask, kTagRouter, kTagDns, kTagRootPath};
  EFI_DHCP4_PACKET_OPTION *Parameters = reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(Request);
  OfferChoice Check = {&Session->Config, FALSE};
  EFI_DHCP4_CONFIG_DATA Config{};
  Config.OptionCount = 1;
  Config.OptionList = &Parameters;
  if (WantTarget) {
    Config.Dhcp4Callback = IscsiDhcpOfferCheck;
    Config.CallbackContext = &Check;
  }
  if (!EFI_ERROR(Status)) {
    Status = Dhcp->Configure(Dhcp, &Config);
  }
  if (!EFI_ERROR(Status)) {
    // Without a completion event Start returns only when the exchange has succeeded or failed.
    Status = Dhcp->Start(Dhcp, nullptr);
    if (!EFI_ERROR(Status)) {
      Status = TakeLease(Dhcp, Session);
    }
    if (!EFI_ERROR(Status) && WantTarget && !Check.Taken) {
      Status = EFI_NOT_FOUND;  // a lease from a server that named no target
    }
    Dhcp->Stop(Dhcp);
    // Configuring with NULL resets the instance, which also drops its pointers to the callback,
    // Check and Parameters.
    Dhcp->Configure(Dhcp, nullptr);
  }
  if (Dhcp != nullptr) {
    gBS->CloseProtocol(Child, &gEfiDhcp4ProtocolGuid, Link.Image, Link.Controller);
  }
  NetDestroyServiceChild(Link.Controller, Link.Image, &gEfiDhcp4ServiceBindingProtocolGuid, Child);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Scsiwire: DHCP: %r\n", Status);
  }
  return Status;
}
