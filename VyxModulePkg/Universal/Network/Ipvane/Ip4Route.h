// Route tables: routes by prefix length, searched longest first along a chain of tables, with a small
// cache of (destination, source) lookups per table.
#pragma once

#include <Library/NetLib.h>

inline constexpr UINTN IP4_ROUTE_CACHE_HASH = 31;
// A bucket keeps its most recently used entries, this many.
inline constexpr UINTN IP4_ROUTE_CACHE_MAX = 63;
inline constexpr UINT32 IP4_DIRECT_ROUTE = 0x1;

struct IP4_ROUTE {
  EFI_LIST_ENTRY Link;
  INTN RefCnt;
  IP4_ADDR Dest;
  IP4_ADDR Netmask;
  IP4_ADDR NextHop;
  UINT32 Flag;
};

struct IP4_ROUTE_CACHE_ITEM {
  EFI_LIST_ENTRY Link;
  INTN RefCnt;
  IP4_ADDR Dest;
  IP4_ADDR Src;
  IP4_ADDR NextHop;
  const IP4_ROUTE *Tag;  // the route the next hop came from
};

struct IP4_ROUTES {
  INTN RefCnt;
  UINT32 TotalNum;
  EFI_LIST_ENTRY RouteArea[33];
  IP4_ROUTES *Next;
  EFI_LIST_ENTRY CacheBucket[IP4_ROUTE_CACHE_HASH];
};

IP4_ROUTES *Ip4NewRouteTable();
VOID Ip4ReleaseRouteTable(IP4_ROUTES *RouteTable);
EFI_STATUS Ip4RouteAdd(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Netmask, IP4_ADDR Gateway);
EFI_STATUS Ip4RouteDelete(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Netmask, IP4_ADDR Gateway);
IP4_ROUTE_CACHE_ITEM *Ip4RouteCacheLookup(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Src);
// A cache entry with one reference for the caller (Ip4FreeRouteCacheEntry), or NULL.
IP4_ROUTE_CACHE_ITEM *Ip4RouteLookup(IP4_ROUTES *RouteTable, IP4_ADDR Dest, IP4_ADDR Src);
VOID Ip4FreeRouteCacheEntry(IP4_ROUTE_CACHE_ITEM *Entry);
VOID Ip4FreeRouteEntry(IP4_ROUTE *Entry);
