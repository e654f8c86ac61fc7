// EFI_ARP_PROTOCOL on each child. Members run at TPL_CALLBACK. A child must be configured with its station
// address before it may ask for others; a configured child also makes the service answer for its address.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ArpImpl.h"
#include "ServiceDriver.h"

namespace {

// Zero stands for the default, so a child cannot ask for no retries: a RetryCount of 0 gives 2.
UINT32 OrDefault(UINT32 Value, UINT32 Default) {
  return Value != 0 ? Value : Default;
}

// Null ConfigData resets the child and signals its waiters. A configured child may call again with
// the same address to change its timeouts and retry count.
EFI_STATUS EFIAPI Configure(EFI_ARP_PROTOCOL *This, EFI_ARP_CONFIG_DATA *ConfigData) {
  if (This == nullptr ||
      (ConfigData != nullptr && (ConfigData->SwAddressLength == 0 || ConfigData->SwAddressLength > ARP_MAX_SW_ADDRESS ||
                                 ConfigData->StationAddress == nullptr))) {
    return EFI_INVALID_PARAMETER;
  }
  ARP_INSTANCE *Instance = ArpInstanceOf(This);
  TplGuard Guard(TPL_CALLBACK);
  if (ConfigData == nullptr) {
    ArpResetInstance(Instance, TRUE);
    ArpDispatchDpcs();
    return EFI_SUCCESS;
  }
  // Type and length are tested first, so the comparison covers bytes that both addresses have.
  if (Instance->Configured &&
      (Instance->SwType != ConfigData->SwAddressType || Instance->SwLength != ConfigData->SwAddressLength ||
       CompareMem(Instance->Station, ConfigData->StationAddress, Instance->SwLength) != 0)) {
    return EFI_ACCESS_DENIED;  // a new station address needs a reset first
  }
  Instance->SwType = ConfigData->SwAddressType;
  Instance->SwLength = ConfigData->SwAddressLength;
  CopyMem(Instance->Station, ConfigData->StationAddress, Instance->SwLength);
  // Entries already in the cache keep their timeouts. A pending request keeps the retry count it
  // started with, but ArpTick reads RetryTimeout from the child at each retry, so a new interval
  // applies from the next one.
  Instance->EntryTimeout = OrDefault(ConfigData->EntryTimeOut, ARP_DEFAULT_ENTRY_TIMEOUT);
  Instance->RetryCount = OrDefault(ConfigData->RetryCount, ARP_DEFAULT_RETRY_COUNT);
  Instance->RetryTimeout = OrDefault(ConfigData->RetryTimeOut, ARP_DEFAULT_RETRY_TIMEOUT);
  Instance->Configured = TRUE;
  return EFI_SUCCESS;
}

// Stores an address or a denial under the child's own address type and length. The cache belongs
// to the service, so other children with the same type and length see the entry too.
EFI_STATUS EFIAPI Add(EFI_ARP_PROTOCOL *This, BOOLEAN DenyFlag, VOID *TargetSwAddress, VOID *TargetHwAddress,
                      UINT32 TimeoutValue, BOOLEAN Overwrite) {
  if (This == nullptr || TargetSwAddress == nullptr || (!DenyFlag && TargetHwAddress == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  ARP_INSTANCE *Instance = ArpInstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  ARP_SERVICE *Service = ArpServiceOf(Instance);
  TplGuard Guard(TPL_CALLBACK);
  CONST UINT8 *Sw = static_cast<CONST UINT8 *>(TargetSwAddress);
  ARP_ENTRY *Entry = ArpFindEntry(Service, Instance->SwType, Instance->SwLength, Sw);
  // A pending entry is no obstacle even without Overwrite: it is resolved here and its waiters are
  // completed.
  if (Entry != nullptr && Entry->Resolved && !Overwrite) {
    return EFI_ACCESS_DENIED;
  }
  if (Entry == nullptr) {
    Entry = ArpNewEntry(Service, Instance->SwType, Instance->SwLength, Sw);
    if (Entry == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  Entry->Deny = DenyFlag;
  Entry->Resolved = TRUE;
  if (!DenyFlag) {
    CopyMem(Entry->HwAddress, TargetHwAddress, ETHER_ADDRESS_SIZE);
  }
  // A timeout of 0 makes the entry permanent: ArpTick does not expire it, MakeRoom does not evict
  // it, and received frames do not change it.
  Entry->Timeout = TimeoutValue;
  Entry->Expires = Service->Now + TimeoutValue;
  // With DenyFlag set, callers waiting on this address are signalled but get no address.
  ArpFinishEntry(Service, Entry, FALSE);
  ArpDispatchDpcs();
  return EFI_SUCCESS;
}

// Pending entries do not match, so Find and Delete leave running requests alone. A null Address
// matches each resolved entry of the child's type and length.
BOOLEAN Matches(ARP_ENTRY *Entry, ARP_INSTANCE *Instance, BOOLEAN BySwAddress, CONST UINT8 *Address) {
  if (!Entry->Resolved || Entry->SwType != Instance->SwType || Entry->SwLength != Instance->SwLength) {
    return FALSE;
  }
  if (Address == nullptr) {
    return TRUE;
  }
  // Denied entries are left out of a search by hardware address, since Add stores none for them.
  return BySwAddress ? CompareMem(Entry->SwAddress, Address, Entry->SwLength) == 0
                     : !Entry->Deny && CompareMem(Entry->HwAddress, Address, ETHER_ADDRESS_SIZE) == 0;
}

// Walks the cache twice, first to count and then to copy. The guard holds TPL_CALLBACK over both
// walks, so the frame and tick handlers cannot change the cache and make the count wrong for the
// buffer.
EFI_STATUS EFIAPI Find(EFI_ARP_PROTOCOL *This, BOOLEAN BySwAddress, VOID *AddressBuffer, UINT32 *EntryLength,
                       UINT32 *EntryCount, EFI_ARP_FIND_DATA **Entries, BOOLEAN Refresh) {
  if (This == nullptr || (Entries != nullptr && (EntryLength == nullptr || EntryCount == nullptr))) {
    return EFI_INVALID_PARAMETER;
  }
  ARP_INSTANCE *Instance = ArpInstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  ARP_SERVICE *Service = ArpServiceOf(Instance);
  CONST UINT8 *Address = static_cast<CONST UINT8 *>(AddressBuffer);
  TplGuard Guard(TPL_CALLBACK);
  UINT32 Count = 0;
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    if (Matches(Entry, Instance, BySwAddress, Address)) {
      Count++;
      // Refresh also works when the caller asks only for the count. On a permanent entry it has no
      // effect, as ArpTick checks the timeout before Expires.
      if (Refresh) {
        Entry->Expires = Service->Now + Entry->Timeout;
      }
    }
  }
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  // Each record is the fixed header, the hardware address and the protocol address, back to back.
  // With the 12-byte header and 4-byte addresses that is 12 + 6 + 4 = 22 bytes, so three matches
  // take 66.
  const UINT32 Length = sizeof(EFI_ARP_FIND_DATA) + ETHER_ADDRESS_SIZE + Instance->SwLength;
  if (EntryLength != nullptr) {
    *EntryLength = Length;
  }
  if (EntryCount != nullptr) {
    *EntryCount = Count;
  }
  if (Entries == nullptr) {
    return EFI_SUCCESS;
  }
  // On success the caller owns this buffer. If the allocation fails, the length and count have
  // already been written.
  auto *Buffer = static_cast<UINT8 *>(PoolAllocZero(static_cast<UINTN>(Length) * Count));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *Cursor = Buffer;
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    if (!Matches(Entry, Instance, BySwAddress, Address)) {
      continue;
    }
    // Size holds the length of the whole record, which a caller adds to reach the next one.
    auto *Data = reinterpret_cast<EFI_ARP_FIND_DATA *>(Cursor);
    *Data = {Length,        Entry->Deny,        Entry->Timeout == 0, ARP_HW_TYPE_ETHERNET,
             Entry->SwType, ETHER_ADDRESS_SIZE, Entry->SwLength};
    CopyMem(Cursor + sizeof(EFI_ARP_FIND_DATA), Entry->HwAddress, ETHER_ADDRESS_SIZE);
    CopyMem(Cursor + sizeof(EFI_ARP_FIND_DATA) + ETHER_ADDRESS_SIZE, Entry->SwAddress, Entry->SwLength);
    Cursor += Length;
  }
  *Entries = reinterpret_cast<EFI_ARP_FIND_DATA *>(Buffer);
  return EFI_SUCCESS;
}

// Removes the resolved entries that match (all with Address NULL; only learned ones when Dynamic is set).
EFI_STATUS DeleteEntries(ARP_INSTANCE *Instance, BOOLEAN BySwAddress, CONST UINT8 *Address, BOOLEAN Dynamic) {
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  ARP_SERVICE *Service = ArpServiceOf(Instance);
  TplGuard Guard(TPL_CALLBACK);
  BOOLEAN Found = FALSE;
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    // Dynamic goes by the timeout and not by origin: an entry from Add with a nonzero timeout is
    // removed as well.
    if (Matches(Entry, Instance, BySwAddress, Address) && (!Dynamic || Entry->Timeout != 0)) {
      ArpFinishEntry(Service, Entry, TRUE);
      Found = TRUE;
    }
  }
  return Found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// A null AddressBuffer removes all resolved entries of the child's type and length, permanent and
// denied ones included.
EFI_STATUS EFIAPI Delete(EFI_ARP_PROTOCOL *This, BOOLEAN BySwAddress, VOID *AddressBuffer) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return DeleteEntries(ArpInstanceOf(This), BySwAddress, static_cast<CONST UINT8 *>(AddressBuffer), FALSE);
}

// With no address to compare, the TRUE for BySwAddress has no effect. An already empty cache gives
// EFI_NOT_FOUND.
EFI_STATUS EFIAPI Flush(EFI_ARP_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return DeleteEntries(ArpInstanceOf(This), TRUE, nullptr, TRUE);
}

// Answers at once from the cache, or queues the caller and returns EFI_NOT_READY. In that case
// TargetHwAddress must stay valid until the event is signalled or the request is cancelled,
// because ArpFinishEntry writes to it later.
EFI_STATUS EFIAPI Request(EFI_ARP_PROTOCOL *This, VOID *TargetSwAddress, EFI_EVENT ResolvedEvent,
                          VOID *TargetHwAddress) {
  if (This == nullptr || TargetHwAddress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ARP_INSTANCE *Instance = ArpInstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  ARP_SERVICE *Service = ArpServiceOf(Instance);
  auto *Hw = static_cast<UINT8 *>(TargetHwAddress);
  TplGuard Guard(TPL_CALLBACK);
  if (TargetSwAddress == nullptr) {
    SetMem(Hw, ETHER_ADDRESS_SIZE, 0xFF);  // no address asks for the broadcast address
    if (ResolvedEvent != nullptr) {
      gBS->SignalEvent(ResolvedEvent);
    }
    return EFI_SUCCESS;
  }
  CONST UINT8 *Sw = static_cast<CONST UINT8 *>(TargetSwAddress);
  ARP_ENTRY *Entry = ArpFindEntry(Service, Instance->SwType, Instance->SwLength, Sw);
  if (Entry != nullptr && Entry->Resolved) {
    if (Entry->Deny) {
      return EFI_ACCESS_DENIED;
    }
    CopyMem(Hw, Entry->HwAddress, ETHER_ADDRESS_SIZE);
    // The caller may wait on its event even when the answer comes at once.
    if (ResolvedEvent != nullptr) {
      gBS->SignalEvent(ResolvedEvent);
    }
    return EFI_SUCCESS;
  }
  // Remembers that this call made the entry, so that a failure below removes only what it added.
  BOOLEAN First = FALSE;
  if (Entry == nullptr) {
    Entry = ArpNewEntry(Service, Instance->SwType, Instance->SwLength, Sw);
    if (Entry == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    First = TRUE;
  }
  // Without an event nothing is queued and the buffer is not kept; the request still goes out, and
  // the caller can ask again later.
  if (ResolvedEvent != nullptr) {
    auto *Waiter = static_cast<ARP_WAITER *>(PoolAllocZero(sizeof(ARP_WAITER)));
    if (Waiter == nullptr) {
      // Left behind, the entry would have no requester, and ArpTick would neither retry nor drop
      // it.
      if (First) {
        ArpFinishEntry(Service, Entry, TRUE);
      }
      return EFI_OUT_OF_RESOURCES;
    }
    *Waiter = {{}, Instance, ResolvedEvent, Hw};
    InsertEntryAtTail(&Entry->Waiters, &Waiter->Link);
  }
  // Only the first asker sends, and its retry settings apply. Later callers for the same address,
  // from whichever child, just join the waiters.
  if (Entry->Requester == nullptr) {
    Entry->Requester = Instance;
    Entry->RetriesLeft = Instance->RetryCount;
    Entry->NextRetry = Service->Now + Instance->RetryTimeout;
    // The result is ignored: if this send fails, the retries in ArpTick try again.
    ArpSendRequest(Instance, Sw);
  }
  return EFI_NOT_READY;
}

// Takes the child's waiters off the entry (only those on Event, when given) and signals them.
BOOLEAN CancelWaiters(ARP_INSTANCE *Instance, ARP_ENTRY *Entry, EFI_EVENT Event, BOOLEAN Signal) {
  BOOLEAN Found = FALSE;
  FOR_EACH_LINK_SAFE(Link, Next, &Entry->Waiters) {
    ARP_WAITER *Waiter = RecordOf<ARP_WAITER>(Link);
    // Waiters of other children stay, and so does the entry: its retries go on, and a later answer
    // can still fill the cache.
    if (Waiter->Instance == Instance && (Event == nullptr || Waiter->Event == Event)) {
      if (Signal) {
        gBS->SignalEvent(Waiter->Event);
      }
      RemoveListEntry(Link);
      PoolFree(Waiter);
      Found = TRUE;
    }
  }
  return Found;
}

// A null TargetSwAddress covers each pending address, and a null ResolvedEvent each event. Only
// this child's waiters are touched.
EFI_STATUS EFIAPI Cancel(EFI_ARP_PROTOCOL *This, VOID *TargetSwAddress, EFI_EVENT ResolvedEvent) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ARP_INSTANCE *Instance = ArpInstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  ARP_SERVICE *Service = ArpServiceOf(Instance);
  BOOLEAN Found = FALSE;
  {
    // The guard's scope ends before the dispatch below, so the deferred work runs at the caller's
    // own TPL.
    TplGuard Guard(TPL_CALLBACK);
    FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
      ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
      if (Entry->Resolved ||
          (TargetSwAddress != nullptr && (Entry->SwLength != Instance->SwLength ||
                                          CompareMem(Entry->SwAddress, TargetSwAddress, Entry->SwLength) != 0))) {
        continue;
      }
      // The call stands on the left of the || so that it runs for each entry; the other way round,
      // the first success would skip the rest.
      Found = CancelWaiters(Instance, Entry, ResolvedEvent, TRUE) || Found;
    }
  }
  // The canceller relies on the completions' deferred work having run when Cancel returns.
  ArpDispatchDpcs();
  return Found ? EFI_SUCCESS : EFI_NOT_FOUND;
}

}  // namespace

// The initialiser follows the member order of EFI_ARP_PROTOCOL. The other fields stay zero from
// the allocation, so the child starts unconfigured.
VOID ArpInitChild(IN LINKED_CHILD *Child) {
  reinterpret_cast<ARP_INSTANCE *>(Child)->Protocol = {Configure, Add, Find, Delete, Flush, Request, Cancel};
}

// Removes the pointers to the child from the cache, its waiters and its role as requester, so that
// the child can be freed afterwards.
VOID ArpResetInstance(IN ARP_INSTANCE *Instance, IN BOOLEAN Signal) {
  ARP_SERVICE *Service = ArpServiceOf(Instance);
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ARP_ENTRY *Entry = RecordOf<ARP_ENTRY>(Link);
    // Comes before ArpFinishEntry, which signals whatever waiters it finds; this way Signal
    // decides for the child's own. Other children waiting on an entry dropped below are signalled
    // without an address.
    CancelWaiters(Instance, Entry, nullptr, Signal);
    if (!Entry->Resolved && Entry->Requester == Instance) {
      ArpFinishEntry(Service, Entry, TRUE);  // its retries were this child's to send
    }
  }
  // Cleared before the scan, because the child is still in the list and would otherwise count as a
  // configured one.
  Instance->Configured = FALSE;
  // The cache serves the configured children; with none left nobody can ask it, and it goes.
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Common.Children) {
    if (ArpChildAt(Link)->Configured) {
      return;
    }
  }
  FOR_EACH_LINK_SAFE(Link, Next, &Service->Cache) {
    ArpFinishEntry(Service, RecordOf<ARP_ENTRY>(Link), TRUE);
  }
}
