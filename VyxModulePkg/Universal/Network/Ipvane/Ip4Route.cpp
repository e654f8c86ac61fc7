/*
 * Chooses the next hop for a destination and remembers the choice. A lookup first tries the first
 * table's cache bucket. On a miss it searches the route lists from prefix length 32 down to 0
 * along the chain of tables, then stores the result in the first table's cache. Routes, cache
 * entries and tables are counted references, so an entry taken off its list lives on until its
 * last holder lets go. Deleting a route also drops the entries made from it in that table's cache.
 */
#include "Ip4Route.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

template <typename T>
T *EntryOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<T *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(T, Link));
}

UINTN CacheBucket(IP4_ADDR Dest, IP4_ADDR Src) {
  return (Dest ^ Src) % IP4_ROUTE_CACHE_HASH;
}

// Only bits under the mask count, so a route with netmask 0 matches every destination and acts as
// the default route.
bool Matches(const IP4_ROUTE *Route, IP4_ADDR Dest) {
  return ((Dest ^ Route->Dest) & Route->Netmask) == 0;
}

// Length indexes RouteArea directly, so callers must keep it within 0 to 32. Dest may be any
// address inside the subnet, as the comparison is masked.
IP4_ROUTE *FindRoute(IP4_ROUTES *RouteTable, INTN Length, IP4_ADDR Dest, IP4_ADDR NextHop) {
  EFI_LIST_ENTRY *List = &RouteTable->RouteArea[Length];
  for (EFI_LIST_ENTRY *Link = List->ForwardLink; Link != List; Link = Link->ForwardLink) {
    IP4_ROUTE *Route = EntryOf<IP4_ROUTE>(Link);
    if (Matches(Route, Dest) && Route->NextHop == NextHop) {
      return Route;
    }
  }
  return nullptr;
}

void FreeList(EFI_LIST_ENTRY *List, bool Routes) {
  while (!IsListEmpty(List)) {
    EFI_LIST_ENTRY *Link = List->ForwardLink;
    // Unlinked before the release, because the release may free the memory that holds the link.
    RemoveListEntry(Link);
    if (Routes) {
      Ip4FreeRouteEntry(EntryOf<IP4_ROUTE>(Link));
    } else {
      Ip4FreeRouteCacheEntry(EntryOf<IP4_ROUTE_CACHE_ITEM>(Link));
    }
  }
}

}  // namespace

IP4_ROUTES *Ip4NewRouteTable() {
  auto *RouteTable = static_cast<IP4_ROUTES *>(PoolAllocZero(sizeof(IP4_ROUTES)));
  if (RouteTable == nullptr) {
    return nullptr;
  }
  RouteTable->RefCnt = 1;
  // A zeroed list head is not an empty list; each must point at itself before it is walked or
  // inserted into.
  for (EFI_LIST_ENTRY &List : RouteTable->RouteArea) {
    InitListHead(&List);
  }
  for (EFI_LIST_ENTRY &Bucket : RouteTable->CacheBucket) {
    InitListHead(&Bucket);
  }
  return RouteTable;
}

VOID Ip4ReleaseRouteTable(IP4_ROUTES *RouteTable) {
  ASSERT_NOT_NULL(RouteTable);
  ASSERT(RouteTable->RefCnt > 0);
  if (--RouteTable->RefCnt > 0) {
    return;
  }
  for (EFI_LIST_ENTRY &List : RouteTable->RouteArea) {
    FreeList(&List, true);
  }
  for (EFI_LIST_ENTRY &Bucket : RouteTable->CacheBucket) {
    FreeList(&Bucket, false);
  }
  PoolFree(RouteTable);
}

VOID Ip4FreeRouteEntry(IP4_ROUTE *Entry) {
  ASSERT(Entry->RefCnt > 0);
  if (--Entry->RefCnt == 0) {
    PoolFree(Entry);
  }
}

VOID Ip4FreeRouteCacheEntry(IP4_ROUTE_CACHE_ITEM *Entry) {
  ASSERT(Entry->RefCnt > 0);
  if (--Entry->RefCnt == 0) {
    PoolFree(Entry);
  }
}

EFI_STATUS Ip4RouteAdd(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Netmask, IP4_ADDR Gateway) {
  const INTN Length = NetMaskPrefixLength(Netmask);
  ASSERT(Length <= 32);
  // The 33 lists cover lengths 0 to 32, so a larger result would index past RouteArea.
  if (Length > 32) {
    return EFI_INVALID_PARAMETER;
  }
  if (FindRoute(RouteTable, Length, Dest, Gateway) != nullptr) {
    return EFI_ACCESS_DENIED;
  }
  auto *Route = static_cast<IP4_ROUTE *>(PoolAllocZero(sizeof(IP4_ROUTE)));
  if (Route == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Route->RefCnt = 1;
  Route->Dest = Dest & Netmask;
  Route->Netmask = Netmask;
  Route->NextHop = Gateway;
  Route->Flag = Gateway == 0 ? IP4_DIRECT_ROUTE : 0;
  InsertEntryAtHead(&RouteTable->RouteArea[Length], &Route->Link);
  RouteTable->TotalNum++;
  return EFI_SUCCESS;
}

EFI_STATUS Ip4RouteDelete(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Netmask, IP4_ADDR Gateway) {
  const INTN Length = NetMaskPrefixLength(Netmask);
  if (Length > 32) {
    return EFI_NOT_FOUND;
  }
  IP4_ROUTE *Route = FindRoute(RouteTable, Length, Dest, Gateway);
  if (Route == nullptr) {
    return EFI_NOT_FOUND;
  }
  // A cached next hop never outlives its route.
  for (EFI_LIST_ENTRY &Bucket : RouteTable->CacheBucket) {
    // Next is read ahead because the body may free the current entry.
    for (EFI_LIST_ENTRY *Link = Bucket.ForwardLink, *Next = Link->ForwardLink; Link != &Bucket;
         Link = Next, Next = Link->ForwardLink) {
      IP4_ROUTE_CACHE_ITEM *Item = EntryOf<IP4_ROUTE_CACHE_ITEM>(Link);
      if (Item->Tag == Route) {
        RemoveListEntry(Link);
        Ip4FreeRouteCacheEntry(Item);
      }
    }
  }
  // The cache is purged first because Tag is a bare pointer that holds no reference on the route.
  RemoveListEntry(&Route->Link);
  Ip4FreeRouteEntry(Route);
  RouteTable->TotalNum--;
  return EFI_SUCCESS;
}

IP4_ROUTE_CACHE_ITEM *Ip4RouteCacheLookup(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Src) {
  EFI_LIST_ENTRY *Bucket = &RouteTable->CacheBucket[CacheBucket(Dest, Src)];
  for (EFI_LIST_ENTRY *Link = Bucket->ForwardLink; Link != Bucket; Link = Link->ForwardLink) {
    IP4_ROUTE_CACHE_ITEM *Item = EntryOf<IP4_ROUTE_CACHE_ITEM>(Link);
    if (Item->Dest == Dest && Item->Src == Src) {
      // This reference belongs to the caller, in addition to the cache's own.
      Item->RefCnt++;
      return Item;
    }
  }
  return nullptr;
}

IP4_ROUTE_CACHE_ITEM *Ip4RouteLookup(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Src) {
  ASSERT_NOT_NULL(RouteTable);
  EFI_LIST_ENTRY *Bucket = &RouteTable->CacheBucket[CacheBucket(Dest, Src)];
  IP4_ROUTE_CACHE_ITEM *Hit = Ip4RouteCacheLookup(RouteTable, Dest, Src);
  if (Hit != nullptr) {
    // Moving a hit to the front keeps the bucket in order of use, which the trimming below relies
    // on.
    RemoveListEntry(&Hit->Link);
    InsertEntryAtHead(Bucket, &Hit->Link);
    return Hit;
  }

  IP4_ROUTE *Found = nullptr;
  // Length is the outer loop, so a /24 in a later table beats a /16 in the first. At equal length
  // the earlier table wins, and within a list the newest route.
  for (INTN Length = 32; Length >= 0 && Found == nullptr; Length--) {
    for (IP4_ROUTES *Table = RouteTable; Table != nullptr && Found == nullptr; Table = Table->Next) {
      EFI_LIST_ENTRY *List = &Table->RouteArea[Length];
      for (EFI_LIST_ENTRY *Link = List->ForwardLink; Link != List; Link = Link->ForwardLink) {
        if (Matches(EntryOf<IP4_ROUTE>(Link), Dest)) {
          Found = EntryOf<IP4_ROUTE>(Link);
          break;
        }
      }
    }
  }
  if (Found == nullptr) {
    return nullptr;
  }
  auto *Item = static_cast<IP4_ROUTE_CACHE_ITEM *>(PoolAllocZero(sizeof(IP4_ROUTE_CACHE_ITEM)));
  // NULL here looks the same to the caller as having no route.
  if (Item == nullptr) {
    return nullptr;
  }
  Item->RefCnt = 2;  // the cache's and the caller's
  Item->Dest = Dest;
  Item->Src = Src;
  // On a direct route the destination is itself the next hop.
  Item->NextHop = (Found->Flag & IP4_DIRECT_ROUTE) != 0 ? Dest : Found->NextHop;
  Item->Tag = Found;
  InsertEntryAtHead(Bucket, &Item->Link);

  UINTN Count = 0;
  for (EFI_LIST_ENTRY *Link = Bucket->ForwardLink, *Next = Link->ForwardLink; Link != Bucket;
       Link = Next, Next = Link->ForwardLink) {
    // The new entry is at the head and counts as 1, so only the least recently used fall past 63.
    // An evicted entry still held by a caller stays valid until released.
    if (++Count > IP4_ROUTE_CACHE_MAX) {
      RemoveListEntry(Link);
      Ip4FreeRouteCacheEntry(EntryOf<IP4_ROUTE_CACHE_ITEM>(Link));
    }
  }
  return Item;
}
