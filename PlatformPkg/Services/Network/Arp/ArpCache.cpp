// The cache and the wire: requests and their retries, replies for the children's station addresses, and
// learning from what arrives.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ArpImpl.h"
#include "ServiceDriver.h"

namespace {

// Requests go to this Ethernet address because the target's own is still unknown.
constexpr UINT8 kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

BOOLEAN IsZero(CONST UINT8 *Bytes, UINT8 Length) {
  for (UINT8 Index = 0; Index < Length; Index++) {
    if (Bytes[Index] != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

// Finds the child that answers for an address. Type and length are compared before the bytes, so
// CompareMem stays inside Station. When two children share a station address the first in the list
// is returned, so a request gets one reply, not two.
ARP_INSTANCE *OwnerOf(ARP_SERVICE *Service, UINT16 SwType, UINT8 SwLength, CONST UINT8 *SwAddress) {
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Common.Children) {
    ARP_INSTANCE *Instance = ArpChildAt(Link);
    if (Instance->Configured && Instance->SwType == SwType && Instance->SwLength == SwLength &&
        CompareMem(Instance->Station, SwAddress, SwLength) == 0) {
      return Instance;
    }
  }
  return nullptr;
}

// Builds the packet on the stack and sends it. The buffer fits the longest protocol address, 8 + 2
// * (6 + 16) = 52 bytes; a 4-byte address uses 28 of them. A request may pass a null TargetHw,
// since the frame is then broadcast; a reply needs a real one.
EFI_STATUS SendPacket(ARP_SERVICE *Service, UINT16 Operation, ARP_INSTANCE *From, CONST UINT8 *TargetHw,
                      CONST UINT8 *TargetSw) {
  UINT8 Packet[ARP_HEADER_SIZE + 2 * (6 + ARP_MAX_SW_ADDRESS)];
  const UINT32 Length = ArpBuildPacket(Packet, Operation, From->SwType, From->SwLength, Service->Common.StationHw,
                                       From->Station, TargetHw, TargetSw);
  return MnpLinkSend(&Service->Common.Link, Operation == ARP_OP_REQUEST ? kBroadcast : TargetHw, ETHER_TYPE_ARP, Packet,
                     Length);
}

// The oldest entry that no one waits for, to make room.
VOID MakeRoom(ARP_SERVICE *Service) {
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    // Entries still being asked for and permanent ones stay. ArpNewEntry appends at the tail, so
    // the first match is the one added longest ago, however recently it was used or refreshed.
    if (Entry->Resolved && Entry->Timeout != 0) {
      ArpFinishEntry(Service, Entry, TRUE);
      return;
    }
  }
}

}  // namespace

// Pending and denied entries are returned too, so a caller has to look at Resolved and Deny before
// it uses HwAddress.
ARP_ENTRY *ArpFindEntry(IN ARP_SERVICE *Service, IN UINT16 SwType, IN UINT8 SwLength, IN CONST UINT8 *SwAddress) {
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    if (Entry->SwType == SwType && Entry->SwLength == SwLength &&
        CompareMem(Entry->SwAddress, SwAddress, SwLength) == 0) {
      return Entry;
    }
  }
  return nullptr;
}

// Adds an unresolved entry with no requester, no waiters and a timeout of 0. It does not look for
// a duplicate: call ArpFindEntry first. Until a caller resolves the entry or sets its Requester,
// ArpTick passes over it.
ARP_ENTRY *ArpNewEntry(IN ARP_SERVICE *Service, IN UINT16 SwType, IN UINT8 SwLength, IN CONST UINT8 *SwAddress) {
  if (SwLength == 0 || SwLength > ARP_MAX_SW_ADDRESS) {
    return nullptr;
  }
  if (Service->CacheCount >= ARP_MAX_CACHE_ENTRIES) {
    MakeRoom(Service);
    // MakeRoom evicts one entry at most, and none when all 256 are pending or permanent; the new
    // address is then refused.
    if (Service->CacheCount >= ARP_MAX_CACHE_ENTRIES) {
      return nullptr;
    }
  }
  auto *Entry = static_cast<ARP_ENTRY *>(PoolAllocZero(sizeof(ARP_ENTRY)));
  if (Entry == nullptr) {
    return nullptr;
  }
  Entry->SwType = SwType;
  Entry->SwLength = SwLength;
  CopyMem(Entry->SwAddress, SwAddress, SwLength);
  InitListHead(&Entry->Waiters);
  InsertEntryAtTail(&Service->Cache, &Entry->Link);
  Service->CacheCount++;
  return Entry;
}

// Callers set Resolved, Deny and HwAddress first, as these decide what the waiters get. After a
// call with Drop set, the Entry pointer is dead.
VOID ArpFinishEntry(IN ARP_SERVICE *Service, IN ARP_ENTRY *Entry, IN BOOLEAN Drop) {
  FOR_EACH_LINK_SAFE(Link, Next, &Entry->Waiters) {
    ARP_WAITER *Waiter = RecordOf<ARP_WAITER>(Link);
    // The address is stored before the signal, so that whoever the event wakes finds it in place.
    // Waiters on a denied or unanswered entry are signalled with their buffers unchanged.
    if (Entry->Resolved && !Entry->Deny) {
      CopyMem(Waiter->HwBuffer, Entry->HwAddress, ETHER_ADDRESS_SIZE);
    }
    gBS->SignalEvent(Waiter->Event);
    RemoveListEntry(Link);
    PoolFree(Waiter);
  }
  // Ends the retries and lets go of the child, which may be destroyed while the entry lives on.
  Entry->Requester = nullptr;
  if (Drop) {
    RemoveListEntry(&Entry->Link);
    Service->CacheCount--;
    PoolFree(Entry);
  }
}

EFI_STATUS ArpSendRequest(IN ARP_INSTANCE *Instance, IN CONST UINT8 *TargetSw) {
  return SendPacket(ArpServiceOf(Instance), ARP_OP_REQUEST, Instance, nullptr, TargetSw);
}

// What RFC 826 asks of a receiver: update a sender it knows, learn one that asks for us, answer requests for
// a station address of ours.
VOID ArpOnFrame(IN VOID *Context, IN EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData) {
  auto *Service = static_cast<ARP_SERVICE *>(Context);
  ARP_PACKET_VIEW View;
  // Besides malformed packets this drops our own frames coming back and senders whose hardware
  // address has the group bit set, such as one starting with 0x01 or 0xFF: no single station has
  // such an address.
  if (!ArpParsePacket(static_cast<CONST UINT8 *>(RxData->PacketData), RxData->DataLength, &View) ||
      CompareMem(View.SenderHw, Service->Common.StationHw, ETHER_ADDRESS_SIZE) == 0 || (View.SenderHw[0] & 0x01) != 0) {
    return;
  }
  ARP_INSTANCE *Target = OwnerOf(Service, View.ProtocolType, View.ProtocolLength, View.TargetSw);
  const BOOLEAN Probe = IsZero(View.SenderSw, View.ProtocolLength);  // an address check, not a sender to learn
  ARP_ENTRY *Entry = Probe ? nullptr : ArpFindEntry(Service, View.ProtocolType, View.ProtocolLength, View.SenderSw);
  // A new sender is learned only when it addresses one of our children, so traffic between other
  // hosts does not fill the cache. A sender already cached is updated whatever its target.
  if (Entry == nullptr && Target != nullptr && !Probe) {
    Entry = ArpNewEntry(Service, View.ProtocolType, View.ProtocolLength, View.SenderSw);
    if (Entry != nullptr) {
      // Without this the timeout would stay 0, and the learned entry would become permanent.
      Entry->Timeout = Target->EntryTimeout;
    }
  }
  // Denied and permanent entries keep what Add gave them. A pending entry also has a timeout of 0,
  // but it is unresolved and so may take the answer.
  if (Entry != nullptr && !Entry->Deny && (Entry->Timeout != 0 || !Entry->Resolved)) {
    CopyMem(Entry->HwAddress, View.SenderHw, ETHER_ADDRESS_SIZE);
    const BOOLEAN WasPending = !Entry->Resolved;
    Entry->Resolved = TRUE;
    // A pending entry takes its lifetime from the child that asked. This has to happen before
    // ArpFinishEntry clears Requester.
    if (Entry->Timeout == 0 && WasPending && Entry->Requester != nullptr) {
      Entry->Timeout = Entry->Requester->EntryTimeout;
    }
    Entry->Expires = Service->Now + Entry->Timeout;
    ArpFinishEntry(Service, Entry, FALSE);
  }
  // Probes are answered as well, and so are requests whose sender found no room in the cache.
  if (Target != nullptr && View.Operation == ARP_OP_REQUEST) {
    SendPacket(Service, ARP_OP_REPLY, Target, View.SenderHw, View.SenderSw);
  }
  ArpDispatchDpcs();
}

// Now advances only here, so expiry and retries have a resolution of one tick, 100 ms.
VOID EFIAPI ArpTick(IN EFI_EVENT, IN VOID *Context) {
  auto *Service = static_cast<ARP_SERVICE *>(Context);
  Service->Now += ARP_TICK;
  BOOLEAN Signalled = FALSE;
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    if (Entry->Resolved) {
      if (Entry->Timeout != 0 && Entry->Expires <= Service->Now) {
        ArpFinishEntry(Service, Entry, TRUE);
      }
      continue;
    }
    // The Requester test also guards its use below, where the retry interval is read and the
    // request is sent.
    if (Entry->NextRetry > Service->Now || Entry->Requester == nullptr) {
      continue;
    }
    // With 2 retries of 1 s, Request sends at 0 s, this code sends at 1 s and 2 s, and the entry
    // is given up at 3 s: three requests in all.
    if (Entry->RetriesLeft == 0) {
      // Read before ArpFinishEntry empties the waiter list and frees the entry.
      Signalled = Signalled || !IsListEmpty(&Entry->Waiters);
      ArpFinishEntry(Service, Entry, TRUE);  // no answer: the waiters learn it with their buffers untouched
      continue;
    }
    Entry->RetriesLeft--;
    Entry->NextRetry = Service->Now + Entry->Requester->RetryTimeout;
    ArpSendRequest(Entry->Requester, Entry->SwAddress);
  }
  // Dispatched once and after the walk, since deferred work could call back into ARP and change
  // the cache.
  if (Signalled) {
    ArpDispatchDpcs();
  }
}

VOID ArpDispatchDpcs() {
  if (gArpDpc != nullptr) {
    gArpDpc->DispatchDpc(gArpDpc);
  }
}
