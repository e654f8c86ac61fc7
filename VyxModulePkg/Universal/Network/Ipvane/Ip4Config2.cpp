// The configuration protocol: five items (interface information, policy, manual address, gateways, DNS
// servers) applied to the default interface and route table, and kept in the controller's variable.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DpcLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Ip4Config2Variable.h"
#include "Ip4Instance.h"

namespace {

// The services' configuration instances, by interface index.
constinit EFI_LIST_ENTRY mInstances = {&mInstances, &mInstances};

// Goes from the embedded protocol back to the instance that holds it. CR also checks the
// signature, so Ip4Config2InitInstance must have set that first.
IP4_CONFIG2_INSTANCE *InstanceOf(EFI_IP4_CONFIG2_PROTOCOL *This) {
  return CR(This, IP4_CONFIG2_INSTANCE, Ip4Config2, IP4_CONFIG2_INSTANCE_SIGNATURE);
}

// Reads the address at Index from a packed array and returns it in host order. The bytes are
// copied out first because caller buffers and DHCP options need not be aligned. Index 2 reads
// bytes 8 to 11.
IP4_ADDR ReadAddress(const VOID *Data, UINTN Index) {
  EFI_IPv4_ADDRESS Address;
  CopyMem(&Address, static_cast<const UINT8 *>(Data) + Index * sizeof(Address), sizeof(Address));
  return NetIp4FromAddress(Address);
}

// Frees the item's pool copy and marks it as not set. Not for size-fixed items: their Data points
// into the instance itself and must not go to PoolFree. Registered events stay in the map.
void ClearItem(IP4_CONFIG2_DATA_ITEM *Item) {
  if (Item->Data != nullptr) {
    PoolFree(Item->Data);
  }
  Item->Data = nullptr;
  Item->DataSize = 0;
  Item->Status = EFI_NOT_FOUND;
}

// Replaces the item's data with a pool copy that the item then owns. The copy is made before the
// old data is freed, so running out of memory leaves the old value and status intact.
EFI_STATUS StoreItem(IP4_CONFIG2_DATA_ITEM *Item, UINTN DataSize, const VOID *Data) {
  VOID *Copy = PoolAllocCopy(DataSize, Data);
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ClearItem(Item);
  Item->Data = Copy;
  Item->DataSize = DataSize;
  Item->Status = EFI_SUCCESS;
  return EFI_SUCCESS;
}

// The event is the map key itself, as EfiIp4Config2RegisterDataNotify appends it with no value.
EFI_STATUS EFIAPI SignalOne(NET_KEY_MAP *, NET_KEY_MAP_ITEM *Item, VOID *) {
  gBS->SignalEvent(Item->Key);
  return EFI_SUCCESS;
}

void SignalItem(IP4_CONFIG2_DATA_ITEM *Item) {
  NetMapForEach(&Item->EventMap, SignalOne, nullptr);
}

// The default routes of the stored gateways, added to or deleted from the default table.
void ApplyGateways(IP4_SERVICE_DATA *IpSb, bool Add) {
  const IP4_CONFIG2_DATA_ITEM &Item = IpSb->Ip4Config2Instance.DataItem[Ip4Config2DataTypeGateway];
  if (EFI_ERROR(Item.Status)) {
    return;
  }
  // Destination 0 with mask 0 matches any address, which makes each entry a default route.
  // Deleting relies on the stored list still being the one that was added, so callers delete
  // before they change the item.
  for (UINTN Index = 0; Index < Item.DataSize / sizeof(EFI_IPv4_ADDRESS); Index++) {
    const IP4_ADDR Gateway = ReadAddress(Item.Data, Index);
    if (Add) {
      Ip4RouteAdd(IpSb->DefaultRouteTable, 0, 0, Gateway);
    } else {
      Ip4RouteDelete(IpSb->DefaultRouteTable, 0, 0, Gateway);
    }
  }
}

// Gives the default interface its address and adds the subnet's route. With Reconfig set, a new
// interface and route table are put in place first; otherwise the present ones are reused. On an
// error after that step the service is not left in the configured state.
EFI_STATUS Ip4SetDefaultAddress(IP4_SERVICE_DATA *IpSb, IP4_ADDR StationAddress, IP4_ADDR SubnetMask) {
  IP4_LINK_INTERFACE *IpIf = IpSb->DefaultInterface;
  // The same address and mask again need no new interface; a renewed lease that keeps its address
  // normally ends here with its routes untouched.
  if (IpIf->Configured && IpIf->Ip == StationAddress && IpIf->SubnetMask == SubnetMask) {
    IpSb->State = IP4_SERVICE_CONFIGED;
    return EFI_SUCCESS;
  }
  if (IpSb->Reconfig) {
    const EFI_STATUS Status = Ip4ReplaceDefaultInterface(IpSb);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // The fresh table must still lead to the gateways the configuration names.
    ApplyGateways(IpSb, true);
  }
  // Leaves the configured state while the address changes, so a failure below does not leave the
  // service looking configured.
  if (IpSb->State == IP4_SERVICE_CONFIGED) {
    IpSb->State = IP4_SERVICE_UNSTARTED;
  }
  // DefaultInterface is read again here, since IpIf may point to the interface released by the
  // replacement above.
  const EFI_STATUS Status = Ip4SetInterfaceAddress(IpSb->DefaultInterface, StationAddress, SubnetMask);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (StationAddress != 0) {
    Ip4RouteAdd(IpSb->DefaultRouteTable, StationAddress & SubnetMask, SubnetMask, 0);
  }
  IpSb->Reconfig = FALSE;
  IpSb->State = IP4_SERVICE_CONFIGED;
  return EFI_SUCCESS;
}

// Ends the DHCP exchange and gives back the child, its protocol and its event. It may be called
// with none of them present, or with just some after a failed start, and then skips what is
// missing. The result is that of closing the protocol, or success if it was not open.
EFI_STATUS DestroyDhcp4(IP4_CONFIG2_INSTANCE *Instance) {
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  // Stopping may complete the exchange at once, and the completion destroys the child too: it finds none.
  EFI_DHCP4_PROTOCOL *Dhcp4 = Instance->Dhcp4;
  const EFI_HANDLE Handle = Instance->Dhcp4Handle;
  const EFI_EVENT Event = Instance->Dhcp4Event;
  Instance->Dhcp4 = nullptr;
  Instance->Dhcp4Handle = nullptr;
  Instance->Dhcp4Event = nullptr;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Dhcp4 != nullptr) {
    Dhcp4->Stop(Dhcp4);
    Dhcp4->Configure(Dhcp4, nullptr);
    // The protocol is closed before its child is destroyed, as this driver's BY_DRIVER open would
    // otherwise still hold it.
    Status = gBS->CloseProtocol(Handle, &gEfiDhcp4ProtocolGuid, IpSb->Image, IpSb->Controller);
  }
  if (Handle != nullptr) {
    NetDestroyServiceChild(IpSb->Controller, IpSb->Image, &gEfiDhcp4ServiceBindingProtocolGuid, Handle);
  }
  if (Event != nullptr) {
    gBS->CloseEvent(Event);
  }
  return Status;
}

// The DNS servers of the lease: the first option 6 of a whole number of addresses, none of them unset.
VOID TakeLeaseDns(IP4_CONFIG2_INSTANCE *Instance, EFI_DHCP4_PACKET *Reply) {
  UINT32 Count = 0;
  // The first Parse passes no array and is expected to fail with EFI_BUFFER_TOO_SMALL, which
  // delivers the number of options in Count. Anything else means there is nothing to read.
  if (Reply == nullptr || Instance->Dhcp4->Parse(Instance->Dhcp4, Reply, &Count, nullptr) != EFI_BUFFER_TOO_SMALL ||
      Count == 0) {
    return;
  }
  auto *Options = static_cast<EFI_DHCP4_PACKET_OPTION **>(PoolAlloc(Count * sizeof(EFI_DHCP4_PACKET_OPTION *)));
  if (Options == nullptr) {
    return;
  }
  if (!EFI_ERROR(Instance->Dhcp4->Parse(Instance->Dhcp4, Reply, &Count, Options))) {
    for (UINT32 Index = 0; Index < Count; Index++) {
      const EFI_DHCP4_PACKET_OPTION *Option = Options[Index];
      // Option 6 carries 4 bytes per server, so a length of 8 is two servers, while 0 or 6 is
      // malformed and the search goes on.
      if (Option->OpCode != 6 || Option->Length == 0 || Option->Length % 4 != 0) {
        continue;
      }
      // One unset or all-ones address rejects the whole list; the item then keeps what it had.
      bool Valid = true;
      for (UINTN Server = 0; Server < Option->Length / 4u; Server++) {
        const IP4_ADDR Address = ReadAddress(Option->Data, Server);
        Valid = Valid && Address != 0 && Address != IP4_ALLONE_ADDRESS;
      }
      if (Valid) {
        StoreItem(&Instance->DataItem[Ip4Config2DataTypeDnsServer], Option->Length, Option->Data);
      }
      // The search ends at the first well-formed option 6, whether or not its addresses were
      // accepted.
      break;
    }
  }
  PoolFree(Options);
}

// Runs when the exchange ends, and directly from StartAutoConfig when a lease is already bound. A
// bound lease is applied to the service; in all cases the DHCP child is then destroyed. A call
// made from within DestroyDhcp4 finds Dhcp4 null and changes nothing.
VOID EFIAPI OnDhcp4Complete(EFI_EVENT, VOID *Context) {
  auto *Instance = static_cast<IP4_CONFIG2_INSTANCE *>(Context);
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  EFI_DHCP4_MODE_DATA Mode{};
  if (Instance->Dhcp4 != nullptr && !EFI_ERROR(Instance->Dhcp4->GetModeData(Instance->Dhcp4, &Mode)) &&
      Mode.State == Dhcp4Bound) {
    const IP4_ADDR Station = NetIp4FromAddress(Mode.ClientAddress);
    const IP4_ADDR Mask = NetIp4FromAddress(Mode.SubnetMask);
    const IP4_ADDR Router = NetIp4FromAddress(Mode.RouterAddress);
    // Routes, DNS servers and the renewal time are taken over only once the address itself is in
    // place, since a router is of no use without the station's subnet.
    if (Ip4StationAddressValid(Station, Mask) && !EFI_ERROR(Ip4SetDefaultAddress(IpSb, Station, Mask))) {
      if (Router != 0) {
        Ip4RouteAdd(IpSb->DefaultRouteTable, 0, 0, Router);
      }
      // Must come before DestroyDhcp4 below: parsing needs the open protocol, and the reply packet
      // comes from its mode data.
      TakeLeaseDns(Instance, Mode.ReplyPacket);
      Instance->DhcpSuccess = TRUE;
      // Renews at half the lease: 3600 gives 1800. A lease of 1 would give 0, which means no
      // renewal, so it is raised to 1. 0xFFFFFFFF is an infinite lease and is not renewed.
      Instance->RenewIn = Mode.LeaseTime == 0xFFFFFFFF ? 0 : (Mode.LeaseTime / 2 != 0 ? Mode.LeaseTime / 2 : 1);
      // Under DHCP the manual address item stays empty, but its listeners are told that the
      // station address has been set.
      SignalItem(&Instance->DataItem[Ip4Config2DataTypeManualAddress]);
    }
  }
  DestroyDhcp4(Instance);
  DispatchQueuedDpcs();
}

VOID EFIAPI OnDhcp4ServiceInstalled(EFI_EVENT, VOID *Context);

// Starts DHCP on the service; Renewal runs it again over an address already held.
VOID StartAutoConfig(IP4_CONFIG2_INSTANCE *Instance, bool Renewal) {
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  // A first start needs an unstarted service, so callers reset State beforehand. A child that
  // still exists means an exchange is running, and a second one is not begun.
  if ((!Renewal && IpSb->State > IP4_SERVICE_UNSTARTED) || Instance->Dhcp4Handle != nullptr) {
    return;
  }
  EFI_STATUS Status = NetCreateServiceChild(IpSb->Controller, IpSb->Image, &gEfiDhcp4ServiceBindingProtocolGuid,
                                            &Instance->Dhcp4Handle);
  // The controller has no DHCP service yet, so a notification is registered and
  // OnDhcp4ServiceInstalled tries again later. If the event already exists, the general error path
  // below returns and leaves it waiting.
  if (Status == EFI_UNSUPPORTED && Instance->Dhcp4SbNotifyEvent == nullptr) {
    Instance->Dhcp4Handle = nullptr;
    Instance->Dhcp4SbNotifyEvent = CreateProtocolNotifyEvent(
        &gEfiDhcp4ServiceBindingProtocolGuid, OnDhcp4ServiceInstalled, Instance, &Instance->Registration);
    return;
  }
  if (EFI_ERROR(Status)) {
    Instance->Dhcp4Handle = nullptr;
    return;
  }
  // The service has been found, so the wait for its arrival is over.
  if (Instance->Dhcp4SbNotifyEvent != nullptr) {
    gBS->CloseEvent(Instance->Dhcp4SbNotifyEvent);
    Instance->Dhcp4SbNotifyEvent = nullptr;
  }
  Status = gBS->OpenProtocol(Instance->Dhcp4Handle, &gEfiDhcp4ProtocolGuid, (VOID **)&Instance->Dhcp4, IpSb->Image,
                             IpSb->Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(Status)) {
    Instance->Dhcp4 = nullptr;
    // Dhcp4 is null at this point, so this just destroys the child. Clearing the handle also lets
    // a later start get past the check at the top.
    DestroyDhcp4(Instance);
    return;
  }
  EFI_DHCP4_MODE_DATA Mode{};
  // The child may already report a bound lease; a first start adopts it without a new exchange. A
  // renewal skips this, as it would merely take the old lease again.
  if (!EFI_ERROR(Instance->Dhcp4->GetModeData(Instance->Dhcp4, &Mode)) && Mode.State == Dhcp4Bound && !Renewal) {
    OnDhcp4Complete(nullptr, Instance);
    return;
  }
  // Ask for the subnet mask, the router and the DNS servers.
  static constexpr UINT8 kRequestList[] = {55, 3, 1, 3, 6};
  // The list is a raw option: code 55 (parameter request list), length 3, then the requested codes
  // 1, 3 and 6. The cast only satisfies the non-const protocol type.
  EFI_DHCP4_PACKET_OPTION *Options[] = {reinterpret_cast<EFI_DHCP4_PACKET_OPTION *>(const_cast<UINT8 *>(kRequestList))};
  EFI_DHCP4_CONFIG_DATA Config{};
  Config.OptionCount = 1;
  Config.OptionList = Options;
  Status = Instance->Dhcp4->Configure(Instance->Dhcp4, &Config);
  if (!EFI_ERROR(Status)) {
    Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnDhcp4Complete, Instance, &Instance->Dhcp4Event);
  }
  if (!EFI_ERROR(Status)) {
    // With an event given, Start returns without waiting for the lease, and OnDhcp4Complete picks
    // up the outcome.
    Status = Instance->Dhcp4->Start(Instance->Dhcp4, Instance->Dhcp4Event);
  }
  if (EFI_ERROR(Status)) {
    DestroyDhcp4(Instance);
    return;
  }
  // A renewal leaves State alone, so a service configured with the old address goes on working
  // during the exchange.
  if (!Renewal) {
    IpSb->State = IP4_SERVICE_STARTED;
  }
  DispatchQueuedDpcs();
}

// The notification may arrive after a child has been created or the policy has become static, so
// both are checked before starting.
VOID EFIAPI OnDhcp4ServiceInstalled(EFI_EVENT, VOID *Context) {
  auto *Instance = static_cast<IP4_CONFIG2_INSTANCE *>(Context);
  if (Instance->Dhcp4Handle == nullptr && Instance->Policy == Ip4Config2PolicyDhcp) {
    StartAutoConfig(Instance, false);
  }
}

// Switches between static and DHCP. EFI_ABORTED means nothing had to change, which
// EfiIp4Config2SetData turns into success without saving. A real change drops the old policy's
// settings, replaces the default interface and, for DHCP, starts an exchange.
EFI_STATUS SetPolicy(IP4_CONFIG2_INSTANCE *Instance, UINTN DataSize, VOID *Data) {
  if (DataSize != sizeof(UINT32)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  UINT32 NewPolicy;
  CopyMem(&NewPolicy, Data, sizeof(NewPolicy));
  if (NewPolicy >= Ip4Config2PolicyMax) {
    return EFI_INVALID_PARAMETER;
  }
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  if (NewPolicy == Instance->Policy) {
    // Setting the same policy again changes nothing, except under DHCP without a lease, where it
    // serves as a retry.
    if (NewPolicy != Ip4Config2PolicyDhcp || Instance->DhcpSuccess) {
      return EFI_ABORTED;
    }
    DestroyDhcp4(Instance);  // DHCP has not succeeded yet: it starts again
  } else {
    // Address, gateways and DNS servers belong to the old policy, so they are cleared and their
    // listeners told. The policy item lies outside this range.
    for (UINT32 Type = Ip4Config2DataTypeManualAddress; Type <= Ip4Config2DataTypeDnsServer; Type++) {
      ClearItem(&Instance->DataItem[Type]);
      SignalItem(&Instance->DataItem[Type]);
    }
    if (NewPolicy == Ip4Config2PolicyDhcp) {
      // Servers learned from a lease must not be saved; WriteConfigData skips volatile items.
      // SetDnsServer takes the mark off again.
      Instance->DataItem[Ip4Config2DataTypeDnsServer].Attribute |= DATA_ATTRIB_VOLATILE;
    } else {
      DestroyDhcp4(Instance);
    }
  }
  // This also sets State back to unstarted, without which StartAutoConfig below would return at
  // once.
  const EFI_STATUS Status = Ip4ReplaceDefaultInterface(IpSb);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The policy item's Data points at this field, so the assignment also updates what is read back
  // and saved.
  Instance->Policy = NewPolicy;
  Instance->DhcpSuccess = FALSE;
  Instance->RenewIn = 0;
  if (NewPolicy == Ip4Config2PolicyDhcp) {
    StartAutoConfig(Instance, false);
  }
  return EFI_SUCCESS;
}

// Sets or, with no data, removes the static station address. The whole array is stored, but the
// first entry alone is applied. An entry is an address followed by its mask, 8 bytes, so indexes 0
// and 1 below are the two halves of that entry.
EFI_STATUS SetManualAddress(IP4_CONFIG2_INSTANCE *Instance, UINTN DataSize, VOID *Data) {
  if (DataSize % sizeof(EFI_IP4_CONFIG2_MANUAL_ADDRESS) != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Instance->Policy != Ip4Config2PolicyStatic) {
    return EFI_WRITE_PROTECTED;
  }
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[Ip4Config2DataTypeManualAddress];
  // Removing the address means starting from a fresh interface. The new route table is empty, so
  // the stored gateways are added again.
  if (Data == nullptr || DataSize == 0) {
    ClearItem(Item);
    const EFI_STATUS Status = Ip4ReplaceDefaultInterface(IpSb);
    if (!EFI_ERROR(Status)) {
      ApplyGateways(IpSb, true);
    }
    return Status;
  }
  const IP4_ADDR Station = ReadAddress(Data, 0);
  const IP4_ADDR Mask = ReadAddress(Data, 1);
  if (!Ip4StationAddressValid(Station, Mask)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = StoreItem(Item, DataSize, Data);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // While the address is being applied, EFI_NOT_READY makes EfiIp4Config2SetData refuse another
  // change with EFI_ACCESS_DENIED and keeps WriteConfigData from saving the item.
  Item->Status = EFI_NOT_READY;
  // Makes Ip4SetDefaultAddress build a new interface and table for a changed address, so routes of
  // the old subnet do not stay behind.
  IpSb->Reconfig = TRUE;
  Status = Ip4SetDefaultAddress(IpSb, Station, Mask);
  Item->Status = Status;
  // EFI_NOT_READY is an outcome still pending, so the data is kept; on other errors the rejected
  // address is dropped.
  if (EFI_ERROR(Status) && Status != EFI_NOT_READY) {
    ClearItem(Item);
  }
  return Status;
}

// Replaces the static gateway list and its default routes; no data or a size of 0 leaves none. The
// list is checked and copied in full before the first route changes, so a bad entry or lack of
// memory leaves the old gateways working.
EFI_STATUS SetGateway(IP4_CONFIG2_INSTANCE *Instance, UINTN DataSize, VOID *Data) {
  if (DataSize % sizeof(EFI_IPv4_ADDRESS) != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Instance->Policy != Ip4Config2PolicyStatic) {
    return EFI_WRITE_PROTECTED;
  }
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  const IP4_LINK_INTERFACE *IpIf = IpSb->DefaultInterface;
  const UINTN Count = Data == nullptr ? 0 : DataSize / sizeof(EFI_IPv4_ADDRESS);
  for (UINTN Index = 0; Index < Count; Index++) {
    const IP4_ADDR Gateway = ReadAddress(Data, Index);
    // A gateway is reached on the link, so it must lie in the station's subnet.
    if (IpIf->SubnetMask != 0 &&
        (!NetIsIp4UnicastAddress(Gateway, IpIf->SubnetMask) || ((Gateway ^ IpIf->Ip) & IpIf->SubnetMask) != 0)) {
      return EFI_INVALID_PARAMETER;
    }
    for (UINTN Other = 0; Other < Index; Other++) {
      if (ReadAddress(Data, Other) == Gateway) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[Ip4Config2DataTypeGateway];
  VOID *Copy = nullptr;
  if (Count != 0) {
    Copy = PoolAllocCopy(DataSize, Data);
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // The old routes are found through the stored list, so they must go before ClearItem frees it.
  ApplyGateways(IpSb, false);
  ClearItem(Item);
  if (Copy != nullptr) {
    Item->Data = Copy;
    Item->DataSize = DataSize;
    Item->Status = EFI_SUCCESS;
    ApplyGateways(IpSb, true);
  }
  return EFI_SUCCESS;
}

// Replaces the static DNS server list, or clears it when no data is given. A list whose servers
// are all stored already, at the same size, returns EFI_ABORTED and is not written again.
EFI_STATUS SetDnsServer(IP4_CONFIG2_INSTANCE *Instance, UINTN DataSize, VOID *Data) {
  if (Instance->Policy != Ip4Config2PolicyStatic) {
    return EFI_WRITE_PROTECTED;
  }
  IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[Ip4Config2DataTypeDnsServer];
  // Servers set by hand are to be saved, unlike those of a lease, so the mark set by SetPolicy for
  // DHCP is removed.
  Item->Attribute &= UINT8(~DATA_ATTRIB_VOLATILE);
  if (DataSize % sizeof(EFI_IPv4_ADDRESS) != 0) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Data == nullptr || DataSize == 0) {
    ClearItem(Item);
    return EFI_SUCCESS;
  }
  const UINTN Count = DataSize / sizeof(EFI_IPv4_ADDRESS);
  // Starts out false if nothing is stored or the size differs, which also keeps the inner loop
  // away from absent or shorter data. Order does not matter: stored A, B and new B, A count as
  // unchanged.
  bool AllKnown = !EFI_ERROR(Item->Status) && Item->DataSize == DataSize;
  for (UINTN Index = 0; Index < Count; Index++) {
    const IP4_ADDR Server = ReadAddress(Data, Index);
    if (Server == 0 || Server == IP4_ALLONE_ADDRESS) {
      return EFI_INVALID_PARAMETER;
    }
    bool Known = false;
    for (UINTN Old = 0; AllKnown && Old < Count && !Known; Old++) {
      Known = ReadAddress(Item->Data, Old) == Server;
    }
    AllKnown = AllKnown && Known;
  }
  return AllKnown ? EFI_ABORTED : StoreItem(Item, DataSize, Data);
}

// Builds the interface information on request from the live interface and route table. The routes
// follow the structure in the caller's buffer, so the size depends on their number: with 3 routes
// it is the structure plus 3 table entries.
EFI_STATUS GetInterfaceInfo(IP4_CONFIG2_INSTANCE *Instance, UINTN *DataSize, VOID *Data) {
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  const IP4_ROUTES *Routes = IpSb->DefaultRouteTable;
  const UINTN Needed = sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO) + Routes->TotalNum * sizeof(EFI_IP4_ROUTE_TABLE);
  if (*DataSize < Needed) {
    *DataSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  auto *Info = static_cast<EFI_IP4_CONFIG2_INTERFACE_INFO *>(Data);
  CopyMem(Info, &Instance->InterfaceInfo, sizeof(*Info));
  Info->StationAddress = NetIp4ToAddress(IpSb->DefaultInterface->Ip);
  Info->SubnetMask = NetIp4ToAddress(IpSb->DefaultInterface->SubnetMask);
  auto *Table = reinterpret_cast<EFI_IP4_ROUTE_TABLE *>(Info + 1);
  UINT32 Count = 0;
  // Routes are kept in one list per prefix length, so going from 32 down to 0 puts host routes
  // first and default routes last.
  for (INTN Length = 32; Length >= 0; Length--) {
    const EFI_LIST_ENTRY *List = &Routes->RouteArea[Length];
    for (const EFI_LIST_ENTRY *Link = List->ForwardLink; Link != List; Link = Link->ForwardLink) {
      const auto *Route =
          reinterpret_cast<const IP4_ROUTE *>(reinterpret_cast<const UINT8 *>(Link) - OFFSET_OF(IP4_ROUTE, Link));
      Table[Count++] = {NetIp4ToAddress(Route->Dest & Route->Netmask), NetIp4ToAddress(Route->Netmask),
                        NetIp4ToAddress(Route->NextHop)};
    }
  }
  Info->RouteTableSize = Count;
  // The pointer leads into the caller's own buffer, so it holds only as long as that buffer stays
  // where it is.
  Info->RouteTable = Count != 0 ? Table : nullptr;
  *DataSize = Needed;
  return EFI_SUCCESS;
}

// Encodes the items that are set and not volatile into one variable, named after the controller's
// MAC string. Data pointers are borrowed from the items, so just the encoded buffer is freed here.
EFI_STATUS WriteConfigData(IP4_CONFIG2_INSTANCE *Instance) {
  IP4_CONFIG2_SAVED_ITEM Items[Ip4Config2DataTypeMaximum];
  UINT32 Count = 0;
  for (UINT32 Type = 0; Type < Ip4Config2DataTypeMaximum; Type++) {
    const IP4_CONFIG2_DATA_ITEM &Item = Instance->DataItem[Type];
    if ((Item.Attribute & DATA_ATTRIB_VOLATILE) == 0 && !EFI_ERROR(Item.Status)) {
      Items[Count++] = {Type, Item.Data, UINT32(Item.DataSize)};
    }
  }
  UINTN Size = 0;
  UINT8 *Variable = Ip4Config2EncodeVariable(Items, Count, &Size);
  if (Variable == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const EFI_STATUS Status =
      gRT->SetVariable(Ip4ServiceOfConfig2(Instance)->MacString, &gEfiIp4Config2ProtocolGuid,
                       EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, Size, Variable);
  PoolFree(Variable);
  return Status;
}

// Receives one decoded record while the variable is loaded. It fills the item directly rather than
// through SetData, so loading neither starts DHCP nor touches the interface.
VOID TakeRecord(VOID *Context, const IP4_CONFIG2_SAVED_ITEM &Record) {
  auto *Instance = static_cast<IP4_CONFIG2_INSTANCE *>(Context);
  IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[Record.DataType];
  // Read-only items are never taken from storage.
  if (Item->SetData == nullptr) {
    return;
  }
  if ((Item->Attribute & DATA_ATTRIB_SIZE_FIXED) != 0) {
    // Size-fixed data lives inside the instance and cannot grow, so a record of another size is
    // ignored and the default stays.
    if (Record.DataSize == Item->DataSize) {
      CopyMem(Item->Data, Record.Data, Record.DataSize);
      Item->Status = EFI_SUCCESS;
    }
    return;
  }
  StoreItem(Item, Record.DataSize, Record.Data);
}

// Checks the call and hands the data to the item's own setter at TPL_CALLBACK, which holds off the
// DHCP callbacks meanwhile. Data and size must be both given or both absent; both absent asks the
// address, gateway and DNS setters to clear their item.
EFI_STATUS EFIAPI EfiIp4Config2SetData(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                       UINTN DataSize, VOID *Data) {
  if (This == nullptr || (Data == nullptr && DataSize != 0) || (Data != nullptr && DataSize == 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataType >= Ip4Config2DataTypeMaximum) {
    return EFI_UNSUPPORTED;
  }
  IP4_CONFIG2_INSTANCE *Instance = InstanceOf(This);
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[DataType];
  EFI_STATUS Status = Item->Status;
  if (Status == EFI_NOT_READY) {
    Status = EFI_ACCESS_DENIED;
  } else if (Item->SetData == nullptr) {
    Status = EFI_WRITE_PROTECTED;
  } else {
    Status = Item->SetData(Instance, DataSize, Data);
    // Listeners are signalled before the variable is written, and a failed write does not alter
    // the result: the setting is already in force.
    if (Status == EFI_SUCCESS) {
      SignalItem(Item);
      WriteConfigData(Instance);
    } else if (Status == EFI_ABORTED) {
      SignalItem(Item);
      Status = EFI_SUCCESS;
    }
  }
  gBS->RestoreTPL(OldTpl);
  return Status;
}

// Copies an item out, or reports the size needed with EFI_BUFFER_TOO_SMALL; a null Data with size
// 0 is the way to ask for it. An item that is not set, or still pending, returns its status
// instead.
EFI_STATUS EFIAPI EfiIp4Config2GetData(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                       UINTN *DataSize, VOID *Data) {
  if (This == nullptr || DataSize == nullptr || (Data == nullptr && *DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataType >= Ip4Config2DataTypeMaximum) {
    return EFI_NOT_FOUND;
  }
  IP4_CONFIG2_INSTANCE *Instance = InstanceOf(This);
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  IP4_CONFIG2_DATA_ITEM *Item = &Instance->DataItem[DataType];
  EFI_STATUS Status = Item->Status;
  if (!EFI_ERROR(Status)) {
    if (Item->GetData != nullptr) {
      Status = Item->GetData(Instance, DataSize, Data);
    } else if (*DataSize < Item->DataSize) {
      *DataSize = Item->DataSize;
      Status = EFI_BUFFER_TOO_SMALL;
    } else {
      *DataSize = Item->DataSize;
      CopyMem(Data, Item->Data, Item->DataSize);
    }
  }
  gBS->RestoreTPL(OldTpl);
  return Status;
}

// Adds an event to be signalled when the item is set. The event serves as the map key, so
// registering it twice for one item gives EFI_ACCESS_DENIED, though it may be registered for
// several items.
EFI_STATUS EFIAPI EfiIp4Config2RegisterDataNotify(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                                  EFI_EVENT Event) {
  if (This == nullptr || Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataType >= Ip4Config2DataTypeMaximum) {
    return EFI_UNSUPPORTED;
  }
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  NET_KEY_MAP *Map = &InstanceOf(This)->DataItem[DataType].EventMap;
  const EFI_STATUS Status =
      NetMapFindByKey(Map, Event) != nullptr ? EFI_ACCESS_DENIED : NetMapAppend(Map, Event, nullptr);
  gBS->RestoreTPL(OldTpl);
  return Status;
}

EFI_STATUS EFIAPI EfiIp4Config2UnregisterDataNotify(EFI_IP4_CONFIG2_PROTOCOL *This, EFI_IP4_CONFIG2_DATA_TYPE DataType,
                                                    EFI_EVENT Event) {
  if (This == nullptr || Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (DataType >= Ip4Config2DataTypeMaximum) {
    return EFI_NOT_FOUND;
  }
  const EFI_TPL OldTpl = gBS->RaiseTPL(TPL_CALLBACK);
  NET_KEY_MAP *Map = &InstanceOf(This)->DataItem[DataType].EventMap;
  NET_KEY_MAP_ITEM *Item = NetMapFindByKey(Map, Event);
  // The caller's event is just dropped from the map, not closed.
  if (Item != nullptr) {
    NetMapDropItem(Map, Item, nullptr);
  }
  gBS->RestoreTPL(OldTpl);
  return Item != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// The smallest index no other controller uses, with the instance linked in its place.
void TakeInterfaceIndex(IP4_CONFIG2_INSTANCE *Instance) {
  // The list is sorted by index, so the first place where index and position differ is the lowest
  // gap. With 0, 1 and 3 in use, the new instance gets 2 and goes before 3. Without a gap the loop
  // ends at the head, and linking before it appends.
  UINT16 Index = 0;
  EFI_LIST_ENTRY *Link = mInstances.ForwardLink;
  for (; Link != &mInstances; Link = Link->ForwardLink) {
    const auto *Other = reinterpret_cast<IP4_CONFIG2_INSTANCE *>(reinterpret_cast<UINT8 *>(Link) -
                                                                 OFFSET_OF(IP4_CONFIG2_INSTANCE, Link));
    if (Other->IfIndex != Index) {
      break;
    }
    Index++;
  }
  Instance->IfIndex = Index;
  NetListLinkBefore(Link, &Instance->Link);
}

}  // namespace

// Swaps in an unconfigured default interface and an empty default route table. Both are allocated
// before the old ones are released, so running out of memory leaves the service as it was. Callers
// that still want gateways must add them again.
EFI_STATUS Ip4ReplaceDefaultInterface(IP4_SERVICE_DATA *IpSb) {
  IP4_LINK_INTERFACE *IpIf = Ip4NewInterface(IpSb->Mnp, IpSb->Controller, IpSb->Image);
  IP4_ROUTES *Routes = Ip4NewRouteTable();
  if (IpIf == nullptr || Routes == nullptr) {
    if (IpIf != nullptr) {
      Ip4ReleaseInterface(IpIf, nullptr);
    }
    if (Routes != nullptr) {
      Ip4ReleaseRouteTable(Routes);
    }
    return EFI_OUT_OF_RESOURCES;
  }
  Ip4ReleaseInterface(IpSb->DefaultInterface, nullptr);
  Ip4ReleaseRouteTable(IpSb->DefaultRouteTable);
  // Fragments collected so far came in through the old interface and are not carried over.
  Ip4ClearReassembly(&IpSb->Assemble);
  InsertEntryAtHead(&IpSb->Interfaces, &IpIf->Link);
  IpSb->DefaultInterface = IpIf;
  IpSb->DefaultRouteTable = Routes;
  // A service being destroyed keeps that state, so replacing its interface does not bring it back
  // to life.
  if (IpSb->State != IP4_SERVICE_DESTROY) {
    IpSb->State = IP4_SERVICE_UNSTARTED;
  }
  // Receiving starts last, when the service already points to the new interface and table that
  // accepted frames will meet.
  Ip4PostReceive(IpIf, Ip4AcceptFrame, IpSb);
  return EFI_SUCCESS;
}

// Destroys the DHCP child only if the given handle is this instance's; for a foreign handle there
// is nothing to do and that counts as success.
EFI_STATUS Ip4Config2ReleaseDhcp4(IP4_CONFIG2_INSTANCE *Instance, EFI_HANDLE Dhcp4Handle) {
  return Instance->Dhcp4Handle == Dhcp4Handle ? DestroyDhcp4(Instance) : EFI_SUCCESS;
}

// Counts RenewIn down by one per call and renews on the step from 1 to 0. At 0 it stays there, so
// no renewal is started until a new lease sets it again.
VOID Ip4Config2Tick(IP4_CONFIG2_INSTANCE *Instance) {
  if (Instance->RenewIn > 0 && --Instance->RenewIn == 0 && Instance->Policy == Ip4Config2PolicyDhcp) {
    StartAutoConfig(Instance, true);
  }
}

// Begins DHCP anew, dropping the present lease's standing; a static configuration is left alone.
// The old child and State must be reset first, as StartAutoConfig refuses to run with either in
// place. Reconfig makes the next new address come with a fresh interface.
VOID Ip4Config2Reconfigure(IP4_CONFIG2_INSTANCE *Instance) {
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  if (Instance->Policy != Ip4Config2PolicyDhcp) {
    return;
  }
  DestroyDhcp4(Instance);
  IpSb->State = IP4_SERVICE_UNSTARTED;
  IpSb->Reconfig = TRUE;
  Instance->DhcpSuccess = FALSE;
  Instance->RenewIn = 0;
  StartAutoConfig(Instance, false);
}

EFI_STATUS Ip4Config2ReadConfigData(CHAR16 *VarName, IP4_CONFIG2_INSTANCE *Instance) {
  VOID *Variable = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = ReadVariableToPool(VarName, &gEfiIp4Config2ProtocolGuid, &Variable, &Size);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // TakeRecord copies what it keeps, so the variable's buffer can be freed right after decoding.
  Status = Ip4Config2DecodeVariable(static_cast<UINT8 *>(Variable), Size, TakeRecord, Instance);
  if (Variable != nullptr) {
    PoolFree(Variable);
  }
  if (EFI_ERROR(Status)) {
    // A damaged variable goes; the defaults are written in its place.
    gRT->SetVariable(VarName, &gEfiIp4Config2ProtocolGuid, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS,
                     0, nullptr);
    // A removed variable is reported like one that never existed, which makes
    // Ip4Config2InitInstance write a new one.
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// Builds the instance from zeroed memory, sets up the five items and loads the saved values. It
// needs the service's SnpMode and MacString filled in beforehand. Loaded settings are only stored
// here, not applied.
EFI_STATUS Ip4Config2InitInstance(IP4_CONFIG2_INSTANCE *Instance) {
  IP4_SERVICE_DATA *IpSb = Ip4ServiceOfConfig2(Instance);
  ZeroMem(Instance, sizeof(*Instance));
  Instance->Signature = IP4_CONFIG2_INSTANCE_SIGNATURE;
  TakeInterfaceIndex(Instance);
  UnicodeFormat(Instance->InterfaceInfo.Name, sizeof(Instance->InterfaceInfo.Name), u"eth%d", Instance->IfIndex);
  Instance->InterfaceInfo.IfType = IpSb->SnpMode.IfType;
  Instance->InterfaceInfo.HwAddressSize = IpSb->SnpMode.HwAddressSize;
  Instance->InterfaceInfo.HwAddress = IpSb->SnpMode.CurrentAddress;
  for (IP4_CONFIG2_DATA_ITEM &Item : Instance->DataItem) {
    NetMapInitialize(&Item.EventMap);
    Item.Status = EFI_NOT_FOUND;
  }
  IP4_CONFIG2_DATA_ITEM *Info = &Instance->DataItem[Ip4Config2DataTypeInterfaceInfo];
  Info->GetData = GetInterfaceInfo;
  // Interface information and policy point at fields of the instance; the size-fixed mark keeps
  // them from being freed or reallocated.
  Info->Data = &Instance->InterfaceInfo;
  Info->DataSize = sizeof(Instance->InterfaceInfo);
  Info->Attribute = DATA_ATTRIB_SIZE_FIXED | DATA_ATTRIB_VOLATILE;
  Info->Status = EFI_SUCCESS;
  IP4_CONFIG2_DATA_ITEM *Policy = &Instance->DataItem[Ip4Config2DataTypePolicy];
  Policy->SetData = SetPolicy;
  Policy->Data = &Instance->Policy;
  Policy->DataSize = sizeof(Instance->Policy);
  Policy->Attribute = DATA_ATTRIB_SIZE_FIXED;
  Policy->Status = EFI_SUCCESS;
  Instance->DataItem[Ip4Config2DataTypeManualAddress].SetData = SetManualAddress;
  Instance->DataItem[Ip4Config2DataTypeGateway].SetData = SetGateway;
  Instance->DataItem[Ip4Config2DataTypeDnsServer].SetData = SetDnsServer;
  // Set before the load, so Ip4Config2CleanInstance undoes the work above even when reading or
  // writing the variable fails.
  Instance->Initialized = TRUE;

  EFI_STATUS Status = Ip4Config2ReadConfigData(IpSb->MacString, Instance);
  if (Status == EFI_NOT_FOUND) {
    Status = WriteConfigData(Instance);
  }
  Instance->Ip4Config2 = {EfiIp4Config2SetData, EfiIp4Config2GetData, EfiIp4Config2RegisterDataNotify,
                          EfiIp4Config2UnregisterDataNotify};
  return Status;
}

// Undoes Ip4Config2InitInstance and does nothing on an instance that is not initialized, so a
// repeated call is harmless. DHCP is stopped first, since its completion may still use the items
// and their event maps.
VOID Ip4Config2CleanInstance(IP4_CONFIG2_INSTANCE *Instance) {
  if (!Instance->Initialized) {
    return;
  }
  DestroyDhcp4(Instance);
  if (Instance->Dhcp4SbNotifyEvent != nullptr) {
    gBS->CloseEvent(Instance->Dhcp4SbNotifyEvent);
    Instance->Dhcp4SbNotifyEvent = nullptr;
  }
  for (IP4_CONFIG2_DATA_ITEM &Item : Instance->DataItem) {
    // Size-fixed items hold pointers into the instance, not pool memory, so they are skipped.
    if ((Item.Attribute & DATA_ATTRIB_SIZE_FIXED) == 0) {
      ClearItem(&Item);
    }
    NetMapDestroy(&Item.EventMap);
  }
  // Leaving the list frees the interface index for the next controller.
  RemoveListEntry(&Instance->Link);
  Instance->Initialized = FALSE;
}
