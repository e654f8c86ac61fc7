// Reassembly of fragmented datagrams: 31 buckets of datagrams in progress, each a list of fragments
// ordered by offset with overlaps trimmed away, aged by the one-second tick. The table is bounded, so a
// flood of fragments cannot pin more than a few datagrams' worth of receive buffers.
#pragma once

#include "Ip4Common.h"

inline constexpr UINTN IP4_ASSEMLE_HASH_SIZE = 31;
inline constexpr INTN IP4_FRAGMENT_LIFE = 120;  // seconds
// The oldest datagram in progress gives way beyond these.
inline constexpr UINT32 IP4_MOST_REASSEMBLIES = 32;
inline constexpr UINT32 IP4_MOST_HELD_FRAGMENTS = 256;

struct IP4_REASSEMBLY {
  EFI_LIST_ENTRY Link;
  IP4_ADDR Dst;
  IP4_ADDR Src;
  UINT16 Id;
  UINT8 Protocol;
  INTN TotalLen;  // 0 until the last fragment is seen
  INTN CurLen;
  EFI_LIST_ENTRY Fragments;
  UINT32 FragmentCount;
  IP4_HEADER *Head;  // of the first fragment
  IP4_RX_INFO *Info;
  INTN Life;
  UINT64 Arrival;  // order of creation, to find the oldest
};

struct IP4_ASSEMBLE_TABLE {
  EFI_LIST_ENTRY Bucket[IP4_ASSEMLE_HASH_SIZE];
  UINT32 Count;
  UINT32 HeldFragments;
  UINT64 Arrivals;
};

VOID Ip4InitAssembleTable(IP4_ASSEMBLE_TABLE *Table);
VOID Ip4ClearReassembly(IP4_ASSEMBLE_TABLE *Table);
// Takes a checked, clipped fragment. The whole datagram once complete (its Ip4 the first fragment's
// header, describing the whole datagram), else NULL: the fragment is held or was dropped.
NET_PACKET *Ip4Reassemble(IP4_ASSEMBLE_TABLE *Table, NET_PACKET *Packet);
// One second passes: datagrams whose life runs out are dropped.
VOID Ip4ReassemblyTick(IP4_ASSEMBLE_TABLE *Table);
