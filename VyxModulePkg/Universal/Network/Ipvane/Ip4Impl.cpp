// The EFI_IP4_PROTOCOL members of a child, its tokens and its clean-up.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DpcLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4Instance.h"

namespace {

// Type and code pairs, handed out by EfiIp4GetModeData. The count reported there is derived from
// the array's size, so an added pair needs no second edit.
constexpr EFI_IP4_ICMP_TYPE kIcmpTypes[] = {
    {0, 0},  {3, 0},  {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7},  {3, 8},  {3, 9},  {3, 10},
    {3, 11}, {3, 12}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {8, 0}, {11, 0}, {11, 1}, {12, 0},
};

// Raises to TPL_CALLBACK for a member's body.
class CallbackTpl {
 public:
  // The old level is kept so that a member entered at a higher starting level than the application
  // one gets that same level back.
  CallbackTpl() : Old_(gBS->RaiseTPL(TPL_CALLBACK)) {}
  // Runs on every return path, after the return expression has been evaluated, so a call in a
  // return statement still executes at TPL_CALLBACK.
  ~CallbackTpl() { gBS->RestoreTPL(Old_); }
  // A copy would restore the level a second time, and too early.
  CallbackTpl(const CallbackTpl &) = delete;
  CallbackTpl &operator=(const CallbackTpl &) = delete;

 private:
  EFI_TPL Old_;
};

// Reads Interface only when UseDefaultAddress is set. An unconfigured child has a zeroed
// ConfigData, so its null Interface is not touched; the members still test State first.
bool WaitsForDefaultAddress(const IP4_PROTOCOL_INSTANCE *IpInstance) {
  return IpInstance->ConfigData.UseDefaultAddress && !IpInstance->Interface->Configured;
}

// Walk callback for the receive map. Context is the token to cancel, or null for every token; an
// item that does not match returns success so that the walk goes on.
EFI_STATUS EFIAPI CancelRxToken(NET_KEY_MAP *Map, NET_KEY_MAP_ITEM *Item, VOID *Context) {
  auto *Token = static_cast<EFI_IP4_COMPLETION_TOKEN *>(Item->Key);
  if (Context != nullptr && Context != Token) {
    return EFI_SUCCESS;
  }
  // The item goes before the event is signalled, so a handler that hands in the same token again
  // is not refused by Ip4TokenKnown.
  NetMapDropItem(Map, Item, nullptr);
  Token->Status = EFI_ABORTED;
  Token->Packet.RxData = nullptr;
  gBS->SignalEvent(Token->Event);
  return Context != nullptr ? EFI_ABORTED : EFI_SUCCESS;  // a given token ends the walk
}

// Walk callback for the transmit map, with the same meaning of Context. The key is the caller's
// token and the value is the wrap that leads to the packet.
EFI_STATUS EFIAPI CancelTxToken(NET_KEY_MAP *, NET_KEY_MAP_ITEM *Item, VOID *Context) {
  auto *Wrap = static_cast<IP4_TXTOKEN_WRAP *>(Item->Value);
  if (Context != nullptr && Context != Item->Key) {
    return EFI_SUCCESS;
  }
  // Frames are aborted on the child's interface, so this must run while Interface is still set.
  // The map item is not dropped here; Ip4CancelTokens checks afterwards whether the map has
  // emptied.
  Ip4AbortFrames(Wrap->IpInstance->Interface, EFI_ABORTED, Ip4CancelPacketFrame, Wrap->Packet);
  return Context != nullptr ? EFI_ABORTED : EFI_SUCCESS;
}

// Promiscuous receive follows the children: the managed network is reconfigured when that changes.
VOID RefreshPromiscuous(IP4_SERVICE_DATA *IpSb) {
  BOOLEAN Any = FALSE;
  for (EFI_LIST_ENTRY *Link = IpSb->Interfaces.ForwardLink; Link != &IpSb->Interfaces; Link = Link->ForwardLink) {
    auto *IpIf =
        reinterpret_cast<IP4_LINK_INTERFACE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_LINK_INTERFACE, Link));
    // Each interface's flag is rebuilt from nothing, because a child that left or changed its
    // configuration may have been the one that had asked for it.
    IpIf->PromiscRecv = FALSE;
    for (EFI_LIST_ENTRY *Child = IpIf->IpInstances.ForwardLink; Child != &IpIf->IpInstances;
         Child = Child->ForwardLink) {
      auto *IpInstance = reinterpret_cast<IP4_PROTOCOL_INSTANCE *>(reinterpret_cast<UINT8 *>(Child) -
                                                                   OFFSET_OF(IP4_PROTOCOL_INSTANCE, AddrLink));
      IpIf->PromiscRecv = IpIf->PromiscRecv || IpInstance->ConfigData.AcceptPromiscuous;
    }
    Any = Any || IpIf->PromiscRecv;
  }
  // Reconfiguring is skipped when the overall answer stays the same, for instance when a second
  // promiscuous child joins a first.
  if (Any != IpSb->MnpConfigData.EnablePromiscuousReceive) {
    IpSb->MnpConfigData.EnablePromiscuousReceive = Any;
    if (EFI_ERROR(IpSb->Mnp->Configure(IpSb->Mnp, &IpSb->MnpConfigData))) {
      // The flag goes back to its old value on failure, so the next refresh sees the difference
      // again and retries.
      IpSb->MnpConfigData.EnablePromiscuousReceive = !Any;
    }
  }
}

// Gives an unconfigured child its interface, routes and ARP reference. Each failure path releases
// what was taken so far, and the child's own fields are written only once nothing more can fail.
EFI_STATUS ConfigureNew(IP4_PROTOCOL_INSTANCE *IpInstance, const EFI_IP4_CONFIG_DATA *Config) {
  IP4_SERVICE_DATA *IpSb = IpInstance->Service;
  IP4_ROUTES *Routes = Ip4NewRouteTable();
  if (Routes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  IP4_LINK_INTERFACE *IpIf = nullptr;
  if (Config->UseDefaultAddress) {
    IpIf = IpSb->DefaultInterface;
    IpIf->RefCnt++;
    // The child's own table stays in front and the shared default table is chained behind it. The
    // chained table has its own reference, which must be released separately from the child's
    // table.
    Routes->Next = IpSb->DefaultRouteTable;
    IpSb->DefaultRouteTable->RefCnt++;
  } else {
    const IP4_ADDR Ip = NetIp4FromAddress(Config->StationAddress);
    const IP4_ADDR Mask = NetIp4FromAddress(Config->SubnetMask);
    for (EFI_LIST_ENTRY *Link = IpSb->Interfaces.ForwardLink; Link != &IpSb->Interfaces; Link = Link->ForwardLink) {
      auto *Each =
          reinterpret_cast<IP4_LINK_INTERFACE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_LINK_INTERFACE, Link));
      // Children with the same address and mask share one interface by reference count; a
      // different mask alone is enough to need a new interface.
      if (Each->Configured && Each->Ip == Ip && Each->SubnetMask == Mask) {
        IpIf = Each;
        break;
      }
    }
    if (IpIf != nullptr) {
      IpIf->RefCnt++;
    } else {
      IpIf = Ip4NewInterface(IpSb->Mnp, IpSb->Controller, IpSb->Image);
      if (IpIf == nullptr) {
        Ip4ReleaseRouteTable(Routes);
        return EFI_OUT_OF_RESOURCES;
      }
      if (EFI_ERROR(Ip4SetInterfaceAddress(IpIf, Ip, Mask))) {
        Ip4ReleaseInterface(IpIf, nullptr);
        Ip4ReleaseRouteTable(Routes);
        return EFI_DEVICE_ERROR;
      }
      // The interface joins the service's list only after its address is set, so the failure paths
      // above release one that no list walk could have found.
      InsertEntryAtTail(&IpSb->Interfaces, &IpIf->Link);
    }
    Ip4RouteAdd(Routes, Ip & Mask, Mask, 0);
  }
  if (IpIf->Arp != nullptr) {
    VOID *Arp = nullptr;
    // Records the child's handle as a user of the ARP protocol. Ip4CleanProtocol closes it with
    // the same image and child handle, and the two calls must keep matching.
    const EFI_STATUS Status = gBS->OpenProtocol(IpIf->ArpHandle, &gEfiArpProtocolGuid, &Arp, IpSb->Image,
                                                IpInstance->Handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
    if (EFI_ERROR(Status)) {
      Ip4ReleaseInterface(IpIf, IpInstance);
      // Next is set only for a child on the default address, and its reference must be given back
      // before the child's own table, through which it is reached.
      if (Routes->Next != nullptr) {
        Ip4ReleaseRouteTable(Routes->Next);
      }
      Ip4ReleaseRouteTable(Routes);
      return Status;
    }
  }
  IpInstance->Interface = IpIf;
  IpInstance->RouteTable = Routes;
  InsertEntryAtTail(&IpIf->IpInstances, &IpInstance->AddrLink);
  IpInstance->ConfigData = *Config;
  IpInstance->State = IP4_STATE_CONFIGED;
  // EFI_NO_MAPPING here is not a failed configuration: the child is linked in and its state is
  // configured, but members that need an address keep returning this status until the default
  // interface has one.
  return WaitsForDefaultAddress(IpInstance) ? EFI_NO_MAPPING : EFI_SUCCESS;
}

// All three outputs are optional. The child's part is filled first, then the managed network fills
// the other two and its status becomes the result.
EFI_STATUS EFIAPI EfiIp4GetModeData(const EFI_IP4_PROTOCOL *This, EFI_IP4_MODE_DATA *Ip4ModeData,
                                    EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                                    EFI_SIMPLE_NETWORK_MODE *SnpModeData) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CallbackTpl Tpl;
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  IP4_SERVICE_DATA *IpSb = IpInstance->Service;
  if (Ip4ModeData != nullptr) {
    ZeroMem(Ip4ModeData, sizeof(*Ip4ModeData));
    Ip4ModeData->IsStarted = IpInstance->State == IP4_STATE_CONFIGED;
    Ip4ModeData->MaxPacketSize = IpSb->MaxPacketSize;
    Ip4ModeData->ConfigData = IpInstance->ConfigData;
    Ip4ModeData->GroupCount = IpInstance->GroupCount;
    Ip4ModeData->GroupTable = IpInstance->Groups;
    Ip4ModeData->IcmpTypeCount = sizeof(kIcmpTypes) / sizeof(kIcmpTypes[0]);
    Ip4ModeData->IcmpTypeList = const_cast<EFI_IP4_ICMP_TYPE *>(kIcmpTypes);
    // Interface and RouteTable are set only in a configured child, so everything read through them
    // stays inside this test.
    if (Ip4ModeData->IsStarted) {
      // The address comes from the interface, since a child on the default address did not supply
      // it in its own configuration.
      Ip4ModeData->ConfigData.StationAddress = NetIp4ToAddress(IpInstance->Interface->Ip);
      Ip4ModeData->ConfigData.SubnetMask = NetIp4ToAddress(IpInstance->Interface->SubnetMask);
      // IsStarted tells that Configure took effect, IsConfigured that the interface has an
      // address; a child waiting for the default address has the first without the second.
      Ip4ModeData->IsConfigured = IpInstance->Interface->Configured;
      // The child's routes before those of the table behind it, at each prefix length.
      UINT32 Count = 0;
      for (IP4_ROUTES *Table = IpInstance->RouteTable; Table != nullptr; Table = Table->Next) {
        Count += Table->TotalNum;
      }
      // The array belongs to the child and is rebuilt by each call on a started child, so a
      // RouteTable pointer from an earlier call is no longer valid after this.
      if (IpInstance->EfiRouteTable != nullptr) {
        PoolFree(IpInstance->EfiRouteTable);
        IpInstance->EfiRouteTable = nullptr;
      }
      // Cleared before the allocation, since it also serves as the fill index below and must not
      // describe an array that was just freed.
      IpInstance->EfiRouteCount = 0;
      if (Count != 0) {
        IpInstance->EfiRouteTable = static_cast<EFI_IP4_ROUTE_TABLE *>(PoolAlloc(Count * sizeof(EFI_IP4_ROUTE_TABLE)));
        if (IpInstance->EfiRouteTable == nullptr) {
          return EFI_OUT_OF_RESOURCES;
        }
        // Longest prefixes come first, from host routes at 32 down to the default route at 0.
        // Length must be signed: the loop ends when it reaches -1.
        for (INTN Length = 32; Length >= 0; Length--) {
          for (IP4_ROUTES *Table = IpInstance->RouteTable; Table != nullptr; Table = Table->Next) {
            for (EFI_LIST_ENTRY *Link = Table->RouteArea[Length].ForwardLink; Link != &Table->RouteArea[Length];
                 Link = Link->ForwardLink) {
              auto *Route = reinterpret_cast<IP4_ROUTE *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_ROUTE, Link));
              IpInstance->EfiRouteTable[IpInstance->EfiRouteCount++] = {NetIp4ToAddress(Route->Dest & Route->Netmask),
                                                                        NetIp4ToAddress(Route->Netmask),
                                                                        NetIp4ToAddress(Route->NextHop)};
            }
          }
        }
      }
      Ip4ModeData->RouteCount = IpInstance->EfiRouteCount;
      Ip4ModeData->RouteTable = IpInstance->EfiRouteTable;
    }
  }
  return IpSb->Mnp->GetModeData(IpSb->Mnp, MnpConfigData, SnpModeData);
}

// Null data unconfigures the child, data for an unconfigured child sets it up, and data for a
// configured one changes settings other than its address.
EFI_STATUS EFIAPI EfiIp4Configure(EFI_IP4_PROTOCOL *This, EFI_IP4_CONFIG_DATA *IpConfigData) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (IpConfigData != nullptr) {
    // The address fields are not examined when the default address is asked for, so they may hold
    // anything then.
    if (!IpConfigData->UseDefaultAddress && !Ip4StationAddressValid(NetIp4FromAddress(IpConfigData->StationAddress),
                                                                    NetIp4FromAddress(IpConfigData->SubnetMask))) {
      return EFI_INVALID_PARAMETER;
    }
  }
  CallbackTpl Tpl;
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  IP4_SERVICE_DATA *IpSb = IpInstance->Service;
  EFI_STATUS Status = EFI_SUCCESS;
  if (IpConfigData == nullptr) {
    Status = Ip4CleanProtocol(IpInstance);
    // If clean-up fails, the state and configuration stay, so the child still counts as configured
    // and the caller can try again.
    if (!EFI_ERROR(Status)) {
      IpInstance->State = IP4_STATE_UNCONFIGED;
      ZeroMem(&IpInstance->ConfigData, sizeof(IpInstance->ConfigData));
    }
  } else if (IpInstance->State == IP4_STATE_CONFIGED) {
    const EFI_IP4_CONFIG_DATA &Old = IpInstance->ConfigData;
    // Moving to another address or mask means unconfiguring first, because interface, routes and
    // ARP reference were chosen for the old one. The stored address is compared only when the
    // child does not use the default.
    if (Old.UseDefaultAddress != IpConfigData->UseDefaultAddress ||
        (!Old.UseDefaultAddress && (CompareMem(&Old.StationAddress, &IpConfigData->StationAddress, 4) != 0 ||
                                    CompareMem(&Old.SubnetMask, &IpConfigData->SubnetMask, 4) != 0))) {
      return EFI_ALREADY_STARTED;
    }
    if (WaitsForDefaultAddress(IpInstance)) {
      return EFI_NO_MAPPING;
    }
    // Outstanding tokens are aborted before the new settings replace the old, so none of them
    // carries over; if some remain, the old settings stay.
    Status = EFI_ERROR(Ip4CancelTokens(IpInstance, nullptr)) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
    if (!EFI_ERROR(Status)) {
      IpInstance->ConfigData = *IpConfigData;
    }
  } else {
    Status = ConfigureNew(IpInstance, IpConfigData);
  }
  // Runs after unconfiguring too, since a departed child may have been the last one to want
  // promiscuous receive.
  RefreshPromiscuous(IpSb);
  return Status;
}

// A null GroupAddress is accepted only for leaving, where it stands for every group of the child.
EFI_STATUS EFIAPI EfiIp4Groups(EFI_IP4_PROTOCOL *This, BOOLEAN JoinFlag, EFI_IPv4_ADDRESS *GroupAddress) {
  if (This == nullptr || (JoinFlag && GroupAddress == nullptr) ||
      (GroupAddress != nullptr && !Ip4IsMulticast(NetIp4FromAddress(*GroupAddress)))) {
    return EFI_INVALID_PARAMETER;
  }
  CallbackTpl Tpl;
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  if (IpInstance->State != IP4_STATE_CONFIGED) {
    return EFI_NOT_STARTED;
  }
  if (WaitsForDefaultAddress(IpInstance)) {
    return EFI_NO_MAPPING;
  }
  return Ip4InstanceJoinLeave(IpInstance, JoinFlag, GroupAddress);
}

// Adds to or deletes from the child's own table, which is the one passed on; the chained default
// table is not handed over here.
EFI_STATUS EFIAPI EfiIp4Routes(EFI_IP4_PROTOCOL *This, BOOLEAN DeleteRoute, EFI_IPv4_ADDRESS *SubnetAddress,
                               EFI_IPv4_ADDRESS *SubnetMask, EFI_IPv4_ADDRESS *GatewayAddress) {
  if (This == nullptr || SubnetAddress == nullptr || SubnetMask == nullptr || GatewayAddress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CallbackTpl Tpl;
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  if (IpInstance->State != IP4_STATE_CONFIGED) {
    return EFI_NOT_STARTED;
  }
  if (WaitsForDefaultAddress(IpInstance)) {
    return EFI_NO_MAPPING;
  }
  const IP4_ADDR Dest = NetIp4FromAddress(*SubnetAddress);
  const IP4_ADDR Mask = NetIp4FromAddress(*SubnetMask);
  const IP4_ADDR Gateway = NetIp4FromAddress(*GatewayAddress);
  const IP4_LINK_INTERFACE *IpIf = IpInstance->Interface;
  if (NetMaskPrefixLength(Mask) == IP4_MASK_NOT_CONTIGUOUS ||
      (Gateway != 0 &&
       (((Gateway ^ IpIf->Ip) & IpIf->SubnetMask) != 0 || Ip4GetCastType(Gateway, IpIf) >= IP4_SUBNET_BROADCAST))) {
    return EFI_INVALID_PARAMETER;
  }
  return DeleteRoute ? Ip4RouteDelete(IpInstance->RouteTable, Dest, Mask, Gateway)
                     : Ip4RouteAdd(IpInstance->RouteTable, Dest, Mask, Gateway);
}

EFI_STATUS EFIAPI EfiIp4Transmit(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  if (IpInstance->State != IP4_STATE_CONFIGED) {
    return EFI_NOT_STARTED;
  }
  CallbackTpl Tpl;
  if (WaitsForDefaultAddress(IpInstance)) {
    return EFI_NO_MAPPING;
  }
  return Ip4TransmitToken(IpInstance, Token);
}

EFI_STATUS EFIAPI EfiIp4Receive(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CallbackTpl Tpl;
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  if (IpInstance->State != IP4_STATE_CONFIGED) {
    return EFI_NOT_STARTED;
  }
  // Refuses a token that is still queued, and also a different token that reuses a queued token's
  // event.
  if (Ip4TokenKnown(&IpInstance->RxTokens, Token)) {
    return EFI_ACCESS_DENIED;
  }
  EFI_STATUS Status = NetMapAppend(&IpInstance->RxTokens, Token, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The token is queued first so that a packet already waiting for this child can be matched with
  // it at once; the DPCs queued meanwhile are dispatched before the call returns.
  Status = Ip4InstanceDeliverPacket(IpInstance);
  DispatchQueuedDpcs();
  return Status;
}

EFI_STATUS EFIAPI EfiIp4Cancel(EFI_IP4_PROTOCOL *This, EFI_IP4_COMPLETION_TOKEN *Token) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CallbackTpl Tpl;
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  if (IpInstance->State != IP4_STATE_CONFIGED) {
    return EFI_NOT_STARTED;
  }
  if (WaitsForDefaultAddress(IpInstance)) {
    return EFI_NO_MAPPING;
  }
  // A null Token cancels everything outstanding in both directions.
  return Ip4CancelTokens(IpInstance, Token);
}

// Polls the managed network shared by the service, so the progress made is not limited to this
// child.
EFI_STATUS EFIAPI EfiIp4Poll(EFI_IP4_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  IP4_PROTOCOL_INSTANCE *IpInstance = Ip4InstanceOf(This);
  if (IpInstance->State != IP4_STATE_CONFIGED) {
    return EFI_NOT_STARTED;
  }
  return IpInstance->Service->Mnp->Poll(IpInstance->Service->Mnp);
}

// Initialised by position, so the order must follow the members of EFI_IP4_PROTOCOL.
// Ip4InitProtocol copies it into each child.
constexpr EFI_IP4_PROTOCOL kIp4ProtocolTemplate = {EfiIp4GetModeData, EfiIp4Configure, EfiIp4Groups, EfiIp4Routes,
                                                   EfiIp4Transmit,    EfiIp4Receive,   EfiIp4Cancel, EfiIp4Poll};

}  // namespace

// Walks the items in use and matches on the token's address or its event, so Token must not be
// null.
BOOLEAN Ip4TokenKnown(NET_KEY_MAP *Map, const EFI_IP4_COMPLETION_TOKEN *Token) {
  for (EFI_LIST_ENTRY *Link = Map->Used.ForwardLink; Link != &Map->Used; Link = Link->ForwardLink) {
    const auto *Known = static_cast<const EFI_IP4_COMPLETION_TOKEN *>(
        reinterpret_cast<NET_KEY_MAP_ITEM *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(NET_KEY_MAP_ITEM, Link))->Key);
    if (Known == Token || Known->Event == Token->Event) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN Ip4StationAddressValid(IP4_ADDR Ip, IP4_ADDR Netmask) {
  if (Netmask == 0) {
    return Ip == 0;
  }
  return NetMaskPrefixLength(Netmask) != IP4_MASK_NOT_CONTIGUOUS && NetGetAddressClass(Ip) <= IP4_ADDR_CLASSC &&
         NetIsIp4UnicastAddress(Ip, Netmask);
}

// Cancels one token, or every token when Token is null. The result then tells whether that token
// was found, or whether both maps ended up empty.
EFI_STATUS Ip4CancelTokens(IP4_PROTOCOL_INSTANCE *IpInstance, EFI_IP4_COMPLETION_TOKEN *Token) {
  // Looked up before the walks, because cancelling takes the token out of its map and a later
  // search could not tell a cancelled token from an unknown one.
  const bool WasTx = Token != nullptr && NetMapFindByKey(&IpInstance->TxTokens, Token) != nullptr;
  const bool WasRx = Token != nullptr && NetMapFindByKey(&IpInstance->RxTokens, Token) != nullptr;
  NetMapForEach(&IpInstance->TxTokens, CancelTxToken, Token);
  NetMapForEach(&IpInstance->RxTokens, CancelRxToken, Token);
  DispatchQueuedDpcs();
  if (Token != nullptr) {
    return WasTx || WasRx ? EFI_SUCCESS : EFI_NOT_FOUND;
  }
  // An item left in either map, such as one queued again by an event handler during the walks,
  // makes this a device error, which stops reconfiguration and clean-up.
  return NetMapHasNoItems(&IpInstance->TxTokens) && NetMapHasNoItems(&IpInstance->RxTokens) ? EFI_SUCCESS
                                                                                            : EFI_DEVICE_ERROR;
}

// Meant for a fresh child: zeroing discards whatever pointers it held, and leaves Interface and
// RouteTable null, which Ip4CleanProtocol relies on to skip them.
VOID Ip4InitProtocol(IP4_SERVICE_DATA *IpSb, IP4_PROTOCOL_INSTANCE *IpInstance) {
  ZeroMem(IpInstance, sizeof(*IpInstance));
  IpInstance->Signature = IP4_PROTOCOL_SIGNATURE;
  IpInstance->Ip4Proto = kIp4ProtocolTemplate;
  InitListHead(&IpInstance->Link);
  IpInstance->State = IP4_STATE_UNCONFIGED;
  IpInstance->Service = IpSb;
  NetMapInitialize(&IpInstance->RxTokens);
  NetMapInitialize(&IpInstance->TxTokens);
  InitListHead(&IpInstance->Received);
  InitListHead(&IpInstance->Delivered);
  InitListHead(&IpInstance->AddrLink);
  IpInstance->RecycleLock = TplLockAtNotify();
}

// Takes a child back to holding no interface, routes or queued packets. Cancelling and leaving the
// groups come first, and a failure there returns with the interface and routes still in place.
// State and ConfigData are left to the caller.
EFI_STATUS Ip4CleanProtocol(IP4_PROTOCOL_INSTANCE *IpInstance) {
  if (EFI_ERROR(Ip4CancelTokens(IpInstance, nullptr)) || EFI_ERROR(Ip4InstanceJoinLeave(IpInstance, FALSE, nullptr))) {
    return EFI_DEVICE_ERROR;
  }
  IP4_SERVICE_DATA *IpSb = IpInstance->Service;
  if (IpInstance->Interface != nullptr) {
    RemoveListEntry(&IpInstance->AddrLink);
    // Left pointing at itself, so the entry holds no stale neighbours from the interface's list.
    InitListHead(&IpInstance->AddrLink);
    if (IpInstance->Interface->Arp != nullptr) {
      // Must precede the release below, which may free the interface that holds ArpHandle.
      gBS->CloseProtocol(IpInstance->Interface->ArpHandle, &gEfiArpProtocolGuid, IpSb->Image, IpInstance->Handle);
    }
    Ip4ReleaseInterface(IpInstance->Interface, IpInstance);
    IpInstance->Interface = nullptr;
  }
  if (IpInstance->RouteTable != nullptr) {
    // The chained table is released first, because the child's table holds the pointer to it and
    // may be gone afterwards.
    if (IpInstance->RouteTable->Next != nullptr) {
      Ip4ReleaseRouteTable(IpInstance->RouteTable->Next);
    }
    Ip4ReleaseRouteTable(IpInstance->RouteTable);
    IpInstance->RouteTable = nullptr;
  }
  // Packets queued but not yet handed to a token are freed here; the Delivered list is not
  // touched.
  while (!IsListEmpty(&IpInstance->Received)) {
    EFI_LIST_ENTRY *Link = IpInstance->Received.ForwardLink;
    RemoveListEntry(Link);
    NetBufferFree(reinterpret_cast<NET_PACKET *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(NET_PACKET, Link)));
  }
  if (IpInstance->EfiRouteTable != nullptr) {
    PoolFree(IpInstance->EfiRouteTable);
    IpInstance->EfiRouteTable = nullptr;
  }
  // The maps start again empty, so a child unconfigured here can be configured anew.
  NetMapDestroy(&IpInstance->RxTokens);
  NetMapDestroy(&IpInstance->TxTokens);
  NetMapInitialize(&IpInstance->RxTokens);
  NetMapInitialize(&IpInstance->TxTokens);
  return EFI_SUCCESS;
}
