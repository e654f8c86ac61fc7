// The ARP service: one ARP_SERVICE per managed network service (a card, or one of its VLANs), with its own
// managed network child for EtherType 0x0806, a cache shared by its children, and the ARP_INSTANCE children
// that users configure with their station address.
#pragma once

#include <Uefi.h>
#include <Protocol/Arp.h>
#include <Protocol/Dpc.h>
#include <Protocol/DriverBinding.h>

#include "ArpPacket.h"
#include "LinkedService.h"
#include "ServiceDriver.h"

inline constexpr UINT32 ARP_SERVICE_SIGNATURE = 0x41525053;   // "ARPS"
inline constexpr UINT32 ARP_INSTANCE_SIGNATURE = 0x41525049;  // "ARPI"

// Time in the timer unit of 100 ns; the service's clock advances by one tick each period.
inline constexpr UINT64 ARP_TICK = 1000000;                       // 100 ms
inline constexpr UINT32 ARP_DEFAULT_ENTRY_TIMEOUT = 4000000000u;  // 400 s
inline constexpr UINT32 ARP_DEFAULT_RETRY_COUNT = 2;
inline constexpr UINT32 ARP_DEFAULT_RETRY_TIMEOUT = 10000000;  // 1 s
// Entries the cache holds at most: a flood of senders cannot take the pool.
inline constexpr UINTN ARP_MAX_CACHE_ENTRIES = 256;

struct ARP_INSTANCE;

// A caller waiting for an address: its event, and where the hardware address goes.
struct ARP_WAITER {
  EFI_LIST_ENTRY Link;
  ARP_INSTANCE *Instance;
  EFI_EVENT Event;
  UINT8 *HwBuffer;
};

struct ARP_ENTRY {
  EFI_LIST_ENTRY Link;
  UINT16 SwType;
  UINT8 SwLength;
  UINT8 SwAddress[ARP_MAX_SW_ADDRESS];
  UINT8 HwAddress[6];
  BOOLEAN Resolved;
  BOOLEAN Deny;
  UINT32 Timeout;  // 0: never expires
  UINT64 Expires;
  // While unresolved: who asked, the requests still to send and when the next goes.
  ARP_INSTANCE *Requester;
  UINT32 RetriesLeft;
  UINT64 NextRetry;
  EFI_LIST_ENTRY Waiters;
};

struct ARP_SERVICE {
  LINKED_SERVICE Common;
  UINT64 Now;
  EFI_LIST_ENTRY Cache;
  UINTN CacheCount;
};

struct ARP_INSTANCE {
  LINKED_CHILD Common;
  EFI_ARP_PROTOCOL Protocol;
  BOOLEAN Configured;
  UINT16 SwType;
  UINT8 SwLength;
  UINT8 Station[ARP_MAX_SW_ADDRESS];
  UINT32 EntryTimeout;
  UINT32 RetryCount;
  UINT32 RetryTimeout;
};

extern DPC_PROTOCOL *gArpDpc;
extern CONST LINKED_SERVICE_CLASS gArpClass;

inline ARP_INSTANCE *ArpInstanceOf(EFI_ARP_PROTOCOL *Protocol) {
  return reinterpret_cast<ARP_INSTANCE *>(LinkedChildOf(Protocol, &gArpClass));
}
inline ARP_INSTANCE *ArpChildAt(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<ARP_INSTANCE *>(RecordOf<LINKED_CHILD>(Link));
}
inline ARP_SERVICE *ArpServiceOf(ARP_INSTANCE *Instance) {
  return reinterpret_cast<ARP_SERVICE *>(Instance->Common.Service);
}

// The protocol (ArpProtocol.cpp).
VOID ArpInitChild(IN LINKED_CHILD *Child);
// Drops the child's waiters, signalling them when Signal is set, and its configuration.
VOID ArpResetInstance(IN ARP_INSTANCE *Instance, IN BOOLEAN Signal);

// The cache and the wire (ArpCache.cpp).
ARP_ENTRY *ArpFindEntry(IN ARP_SERVICE *Service, IN UINT16 SwType, IN UINT8 SwLength, IN CONST UINT8 *SwAddress);
ARP_ENTRY *ArpNewEntry(IN ARP_SERVICE *Service, IN UINT16 SwType, IN UINT8 SwLength, IN CONST UINT8 *SwAddress);
// Completes the entry's waiters (with its address when resolved) and removes and frees it when Drop is set.
VOID ArpFinishEntry(IN ARP_SERVICE *Service, IN ARP_ENTRY *Entry, IN BOOLEAN Drop);
EFI_STATUS ArpSendRequest(IN ARP_INSTANCE *Instance, IN CONST UINT8 *TargetSw);
VOID ArpOnFrame(IN VOID *Context, IN EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData);
EFI_STATUS ArpStartService(IN LINKED_SERVICE *Common);
VOID ArpStopService(IN LINKED_SERVICE *Common);
VOID EFIAPI ArpTick(IN EFI_EVENT Event, IN VOID *Context);
VOID ArpDispatchDpcs();
