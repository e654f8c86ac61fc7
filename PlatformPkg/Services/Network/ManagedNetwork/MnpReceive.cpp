// Frames from the card to the children: each configured child of the frame's VLAN that asks for its type
// and address gets a copy of its own, held until the child signals the copy's recycle event.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "MnpImpl.h"
#include "ServiceDriver.h"

namespace {

// Moves frames from the card into copies owned by the children, and sets the card's receive
// filters to cover what the children ask for. MnpPollDevice reads into the device's one receive
// buffer and MnpDeliverFrame copies from it into deliveries, which wait on a child's Queued list
// until MnpCompleteReceives pairs them with receive tokens. A delivery then sits on Outstanding
// until its recycle event fires at TPL_NOTIFY, which is why changes to that list are made at this
// level.
VOID EFIAPI RecycleNotify(EFI_EVENT Event, VOID *Context) {
  auto *Delivery = static_cast<MNP_DELIVERY *>(Context);
  // Read before the delivery is freed, because the path to the device runs through it.
  MNP_DEVICE *Device = Delivery->Instance->Service->Device;
  RemoveListEntry(&Delivery->Link);
  PoolFree(Delivery);
  gBS->CloseEvent(Device->SpentRecycle);
  // The event now being notified is kept rather than closed; the next recycle on this device
  // closes it.
  Device->SpentRecycle = Event;
}

// Whether the child takes the frame; *Promiscuous tells that only its promiscuous setting lets it in.
BOOLEAN Wants(MNP_INSTANCE *Instance, CONST MNP_FRAME_VIEW &View, CONST UINT8 *Station, BOOLEAN *Promiscuous) {
  const EFI_MANAGED_NETWORK_CONFIG_DATA &Config = Instance->Config;
  // A type filter of 0 takes all types; with 0x0800, a frame of type 0x0806 is refused even for a
  // promiscuous child.
  if (!Instance->Configured || Instance->Destroying ||
      (Config.ProtocolTypeFilter != 0 && Config.ProtocolTypeFilter != View.EtherType)) {
    return FALSE;
  }
  *Promiscuous = FALSE;
  switch (View.Cast) {
    case MNP_CAST::Broadcast:
      if (Config.EnableBroadcastReceive) {
        return TRUE;
      }
      break;
    case MNP_CAST::Multicast:
      if (Config.EnableMulticastReceive && MnpFindGroup(Instance, View.Destination) != nullptr) {
        return TRUE;
      }
      break;
    case MNP_CAST::Unicast:
      if (Config.EnableUnicastReceive && CompareMem(View.Destination, Station, ETHER_ADDRESS_SIZE) == 0) {
        return TRUE;
      }
      break;
  }
  *Promiscuous = Config.EnablePromiscuousReceive;
  // Reached when the setting for this kind of frame did not let it in, so a unicast frame for this
  // station is not marked promiscuous while unicast is enabled.
  return Config.EnablePromiscuousReceive;
}

// A copy of the frame without its VLAN tag, so that every child sees a plain Ethernet header.
MNP_DELIVERY *NewDelivery(MNP_INSTANCE *Instance, CONST MNP_FRAME_VIEW &View, BOOLEAN Promiscuous) {
  const UINT32 Length = ETHER_HEADER_SIZE + View.PayloadLength;
  // Record and frame share one pool block, so one PoolFree releases both and the RxData pointers
  // live as long as the delivery.
  auto *Delivery = static_cast<MNP_DELIVERY *>(PoolAllocZero(OFFSET_OF(MNP_DELIVERY, Frame) + Length));
  if (Delivery == nullptr) {
    return nullptr;
  }
  if (EFI_ERROR(
          gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, RecycleNotify, Delivery, &Delivery->RxData.RecycleEvent))) {
    PoolFree(Delivery);
    return nullptr;
  }
  Delivery->Instance = Instance;
  Delivery->Length = Length;
  UINT8 *Frame = Delivery->Frame;
  CopyMem(Frame, View.Destination, ETHER_ADDRESS_SIZE);
  CopyMem(Frame + ETHER_ADDRESS_SIZE, View.Source, ETHER_ADDRESS_SIZE);
  NetWrite16(Frame + 12, View.EtherType);
  // PayloadOffset counts from the destination address. The payload of a tagged frame moves from
  // offset 18 to 14, and 46 payload bytes make a Length of 60.
  CopyMem(Frame + ETHER_HEADER_SIZE, View.Destination + View.PayloadOffset, View.PayloadLength);
  EFI_MANAGED_NETWORK_RECEIVE_DATA &RxData = Delivery->RxData;
  RxData.PacketLength = Length;
  RxData.HeaderLength = ETHER_HEADER_SIZE;
  RxData.AddressLength = ETHER_ADDRESS_SIZE;
  RxData.DataLength = View.PayloadLength;
  RxData.BroadcastFlag = View.Cast == MNP_CAST::Broadcast;
  RxData.MulticastFlag = View.Cast == MNP_CAST::Multicast;
  RxData.PromiscuousFlag = Promiscuous;
  RxData.ProtocolType = View.EtherType;
  RxData.DestinationAddress = Frame;
  RxData.SourceAddress = Frame + ETHER_ADDRESS_SIZE;
  RxData.MediaHeader = Frame;
  RxData.PacketData = Frame + ETHER_HEADER_SIZE;
  return Delivery;
}

VOID AddMulticast(EFI_MAC_ADDRESS *List, UINTN *Count, UINTN Room, BOOLEAN *Overflow, CONST EFI_MAC_ADDRESS &Group) {
  // Duplicates are looked for before room is checked, so a group that two children share cannot
  // cause an overflow. With Room 2 and A and B listed, another A changes nothing, while C sets
  // *Overflow.
  for (UINTN Index = 0; Index < *Count; Index++) {
    if (CompareMem(List[Index].Addr, Group.Addr, ETHER_ADDRESS_SIZE) == 0) {
      return;
    }
  }
  if (*Count == Room) {
    *Overflow = TRUE;
    return;
  }
  List[(*Count)++] = Group;
}

}  // namespace

MNP_GROUP *MnpFindGroup(IN MNP_INSTANCE *Instance, IN CONST UINT8 *Address) {
  FOR_EACH_LINK_SAFE(Link, Next, &Instance->Groups) {
    MNP_GROUP *Group = RecordOf<MNP_GROUP>(Link);
    if (CompareMem(Group->Address.Addr, Address, ETHER_ADDRESS_SIZE) == 0) {
      return Group;
    }
  }
  return nullptr;
}

// Takes a delivery off whichever list holds it and closes its event unsignalled. QueuedCount is
// left alone, so a caller taking one from Queued must lower it.
VOID MnpFreeDelivery(IN MNP_DELIVERY *Delivery) {
  {
    TplGuard Guard(TPL_NOTIFY);  // the recycle notification takes frames off their lists at this level
    RemoveListEntry(&Delivery->Link);
  }
  gBS->CloseEvent(Delivery->RxData.RecycleEvent);
  PoolFree(Delivery);
}

VOID MnpCompleteReceives(IN MNP_INSTANCE *Instance) {
  while (Instance->RxTokenCount != 0 && !IsListEmpty(&Instance->Queued)) {
    MNP_DELIVERY *Delivery = RecordOf<MNP_DELIVERY>(GetFirstNode(&Instance->Queued));
    RemoveListEntry(&Delivery->Link);
    Instance->QueuedCount--;
    {
      // The move comes before the signal, because the child may recycle the frame as soon as its
      // token's event is notified.
      TplGuard Guard(TPL_NOTIFY);
      InsertEntryAtTail(&Instance->Outstanding, &Delivery->Link);
    }
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token = Instance->RxTokens[0];
    Instance->RxTokenCount--;
    // The token leaves the array before its event is signalled, so the notification finds a
    // consistent array. With three tokens the count drops to 2 and entries 1 and 2 move to 0 and
    // 1; CopyMem allows the overlap.
    CopyMem(&Instance->RxTokens[0], &Instance->RxTokens[1], Instance->RxTokenCount * sizeof(Instance->RxTokens[0]));
    Token->Status = EFI_SUCCESS;
    Token->Packet.RxData = &Delivery->RxData;
    gBS->SignalEvent(Token->Event);
  }
}

VOID MnpDeliverFrame(IN MNP_DEVICE *Device, IN CONST UINT8 *Frame, IN UINT32 Length) {
  MNP_FRAME_VIEW View;
  if (!MnpParseFrame(Frame, Length, &View)) {
    return;
  }
  MNP_SERVICE *Service = MnpFindService(Device, View.VlanId);
  if (Service == nullptr) {
    return;
  }
  const UINT8 *Station = Device->Snp->Mode->CurrentAddress.Addr;
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Children) {
    MNP_INSTANCE *Instance = RecordOf<MNP_INSTANCE>(Link);
    BOOLEAN Promiscuous = FALSE;
    if (!Wants(Instance, View, Station, &Promiscuous)) {
      continue;
    }
    MNP_DELIVERY *Delivery = NewDelivery(Instance, View, Promiscuous);
    if (Delivery == nullptr) {
      continue;  // this child misses the frame; the others may still get theirs
    }
    // The new copy already exists here, so a failed allocation costs no queued frame. At the limit
    // one leaves, one enters, and the count stays the same.
    if (Instance->QueuedCount == MNP_MAX_QUEUED_FRAMES) {
      MnpFreeDelivery(RecordOf<MNP_DELIVERY>(GetFirstNode(&Instance->Queued)));  // the oldest goes
      Instance->QueuedCount--;
    }
    InsertEntryAtTail(&Instance->Queued, &Delivery->Link);
    Instance->QueuedCount++;
    MnpCompleteReceives(Instance);
  }
}

VOID MnpPollDevice(IN MNP_DEVICE *Device) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = Device->Snp;
  if (Snp->Mode->State != EfiSimpleNetworkInitialized) {
    return;
  }
  TplGuard Guard(TPL_CALLBACK);
  for (UINTN Count = 0; Count < MNP_FRAMES_PER_POLL; Count++) {
    // Receive overwrites Size with the frame's length, so the full buffer size is set again for
    // each pass.
    UINTN Size = Device->BufferSize;
    if (EFI_ERROR(Snp->Receive(Snp, nullptr, &Size, Device->RxBuffer, nullptr, nullptr, nullptr))) {
      break;
    }
    MnpDeliverFrame(Device, Device->RxBuffer, static_cast<UINT32>(Size));
  }
}

EFI_STATUS MnpUpdateFilters(IN MNP_DEVICE *Device) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = Device->Snp;
  const UINTN Room =
      Snp->Mode->MaxMCastFilterCount < MAX_MCAST_FILTER_CNT ? Snp->Mode->MaxMCastFilterCount : MAX_MCAST_FILTER_CNT;
  EFI_MAC_ADDRESS List[MAX_MCAST_FILTER_CNT];
  UINTN Count = 0;
  BOOLEAN Overflow = FALSE;
  UINT32 Enable = 0;
  {
    TplGuard Guard(TPL_CALLBACK);
    FOR_EACH_LINK_SAFE(ServiceLink, NextService, &Device->Services) {
      MNP_SERVICE *Service = RecordOf<MNP_SERVICE>(ServiceLink);
      FOR_EACH_LINK_SAFE(Link, Next, &Service->Children) {
        MNP_INSTANCE *Instance = RecordOf<MNP_INSTANCE>(Link);
        if (!Instance->Configured) {
          continue;
        }
        const EFI_MANAGED_NETWORK_CONFIG_DATA &Config = Instance->Config;
        Enable |= Config.EnableUnicastReceive ? EFI_SIMPLE_NETWORK_RECEIVE_UNICAST : 0;
        Enable |= Config.EnableBroadcastReceive ? EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST : 0;
        Enable |= Config.EnablePromiscuousReceive ? EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS : 0;
        FOR_EACH_LINK_SAFE(GroupLink, NextGroup, &Instance->Groups) {
          AddMulticast(List, &Count, Room, &Overflow, RecordOf<MNP_GROUP>(GroupLink)->Address);
        }
      }
    }
  }
  const UINT32 Mask = Snp->Mode->ReceiveFilterMask;
  // Exact groups are used only if they all fit and the card filters multicast. Otherwise all
  // multicast is asked for and Wants sorts out the groups.
  if (Count != 0 && !Overflow && (Mask & EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST) != 0) {
    Enable |= EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST;
  } else if (Count != 0) {
    Enable |= EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST;
    Count = 0;
  }
  if ((Enable & ~Mask) != 0) {
    // A card supporting unicast, broadcast and promiscuous (0x0D), asked for unicast, broadcast
    // and all multicast (0x15), ends with 0x0D. Without promiscuous in the mask, just the
    // supported bits remain.
    Enable = (Enable & Mask) | (Mask & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS);  // take more rather than less
  }
  // Supported bits that are not wanted go into the disable mask, which switches off settings of
  // children since gone. A Count of 0 resets the card's multicast list.
  const EFI_STATUS Status =
      Snp->ReceiveFilters(Snp, Enable, Mask & ~Enable, Count == 0, Count, Count == 0 ? nullptr : List);
  // A card that cannot filter brings everything; the children's own filters still apply.
  return Status == EFI_UNSUPPORTED ? EFI_SUCCESS : Status;
}

VOID MnpDispatchDpcs() {
  if (gMnpDpc != nullptr) {
    gMnpDpc->DispatchDpc(gMnpDpc);
  }
}
