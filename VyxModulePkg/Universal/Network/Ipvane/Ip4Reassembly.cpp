/*
 * Collects IPv4 fragments until they make up a whole datagram, then hands back one packet over all
 * their data. Each datagram in progress is an entry in a hash table, holding its fragments sorted
 * by start and free of overlaps, so that comparing a byte count with the total length shows when
 * it may be complete. The table's counts of entries and held fragments bound the memory used: the
 * oldest entries give way first, and a tick ends those that wait too long. An entry leaves the
 * table before it is freed or becomes a datagram.
 */
#include "Ip4Reassembly.h"

#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

IP4_REASSEMBLY *EntryOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<IP4_REASSEMBLY *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(IP4_REASSEMBLY, Link));
}
NET_PACKET *PacketOf(EFI_LIST_ENTRY *Link) {
  return reinterpret_cast<NET_PACKET *>(reinterpret_cast<UINT8 *>(Link) - OFFSET_OF(NET_PACKET, Link));
}

// Different datagrams may share a bucket, so a lookup must still compare all four fields.
UINTN BucketOf(IP4_ADDR Dst, IP4_ADDR Src, UINT16 Id, UINT8 Protocol) {
  return UINT32(Dst + Src + (UINT32(Id) << 16) + Protocol) % IP4_ASSEMLE_HASH_SIZE;
}

// Touches neither the bucket link nor the table's counts, so an entry in the table must go through
// Detach first.
void FreeEntry(IP4_REASSEMBLY *Entry) {
  while (!IsListEmpty(&Entry->Fragments)) {
    EFI_LIST_ENTRY *Link = Entry->Fragments.ForwardLink;
    RemoveListEntry(Link);
    NetBufferFree(PacketOf(Link));
  }
  PoolFree(Entry);
}

VOID EFIAPI FreeReassembled(VOID *Entry) {
  FreeEntry(static_cast<IP4_REASSEMBLY *>(Entry));
}

// Unlinks an entry from the table, leaving its fragments to the caller.
void Detach(IP4_ASSEMBLE_TABLE *Table, IP4_REASSEMBLY *Entry) {
  RemoveListEntry(&Entry->Link);
  Table->Count--;
  // Takes off all the entry's fragments at once, so FragmentCount must match its list at this
  // point.
  Table->HeldFragments -= Entry->FragmentCount;
}

// Arrival is a running number, not a time, and the smallest one loses. Keep is spared because the
// caller is still working on it; if it is the only entry, nothing changes.
void DropOldest(IP4_ASSEMBLE_TABLE *Table, const IP4_REASSEMBLY *Keep) {
  IP4_REASSEMBLY *Oldest = nullptr;
  for (EFI_LIST_ENTRY &Bucket : Table->Bucket) {
    for (EFI_LIST_ENTRY *Link = Bucket.ForwardLink; Link != &Bucket; Link = Link->ForwardLink) {
      IP4_REASSEMBLY *Entry = EntryOf(Link);
      if (Entry != Keep && (Oldest == nullptr || Entry->Arrival < Oldest->Arrival)) {
        Oldest = Entry;
      }
    }
  }
  if (Oldest != nullptr) {
    Detach(Table, Oldest);
    FreeEntry(Oldest);
  }
}

// Cuts a held or new fragment down to [Start, End).
void TrimFragment(NET_PACKET *Packet, INTN Start, INTN End) {
  // Start, End and Length move together with the data: [1480, 2960) cut to start at 2000 loses 520
  // bytes at its head and keeps a Length of 960.
  IP4_RX_INFO *Info = Ip4RxInfo(Packet);
  if (Info->Start < Start) {
    const INTN Len = Start - Info->Start;
    NetBufferTrim(Packet, UINT32(Len), TRUE);
    Info->Start = Start;
    Info->Length -= Len;
  }
  if (Info->End > End) {
    const INTN Len = Info->End - End;
    NetBufferTrim(Packet, UINT32(Len), FALSE);
    Info->End = End;
    Info->Length -= Len;
  }
}

// Leaves CurLen alone, since a new fragment dropped here has not been counted yet; for a counted
// one the caller subtracts the length first.
void DropFragment(IP4_REASSEMBLY *Entry, IP4_ASSEMBLE_TABLE *Table, NET_PACKET *Packet) {
  RemoveListEntry(&Packet->Link);
  Entry->FragmentCount--;
  Table->HeldFragments--;
  NetBufferFree(Packet);
}

// One packet over every fragment's data, which frees the entry when it dies.
NET_PACKET *Join(IP4_REASSEMBLY *Entry) {
  UINT32 Spans = 0;
  for (EFI_LIST_ENTRY *Link = Entry->Fragments.ForwardLink; Link != &Entry->Fragments; Link = Link->ForwardLink) {
    const NET_PACKET *Fragment = PacketOf(Link);
    for (UINT32 Index = 0; Index < Fragment->BlockOpNum; Index++) {
      Spans += Fragment->BlockOp[Index].Size != 0 ? 1 : 0;
    }
  }
  ASSERT(Spans != 0);  // a complete datagram holds data
  auto *Table = static_cast<NET_DATA_SPAN *>(PoolAlloc(Spans * sizeof(NET_DATA_SPAN)));
  if (Table == nullptr) {
    return nullptr;
  }
  UINT32 Count = 0;
  for (EFI_LIST_ENTRY *Link = Entry->Fragments.ForwardLink; Link != &Entry->Fragments; Link = Link->ForwardLink) {
    // Room goes in as the free table slots and comes back as the slots filled.
    UINT32 Room = Spans - Count;
    NetBufferBuildFragmentTable(PacketOf(Link), Table + Count, &Room);
    Count += Room;
  }
  // On success the packet owns the entry, and through it the fragments; on nullptr the entry still
  // belongs to the caller.
  NET_PACKET *Whole = NetBufferFromFragments(Table, Count, 0, 0, FreeReassembled, Entry);
  PoolFree(Table);
  return Whole;
}

}  // namespace

VOID Ip4InitAssembleTable(IP4_ASSEMBLE_TABLE *Table) {
  for (EFI_LIST_ENTRY &Bucket : Table->Bucket) {
    InitListHead(&Bucket);
  }
  Table->Count = 0;
  Table->HeldFragments = 0;
  Table->Arrivals = 0;
}

VOID Ip4ClearReassembly(IP4_ASSEMBLE_TABLE *Table) {
  for (EFI_LIST_ENTRY &Bucket : Table->Bucket) {
    while (!IsListEmpty(&Bucket)) {
      IP4_REASSEMBLY *Entry = EntryOf(Bucket.ForwardLink);
      Detach(Table, Entry);
      FreeEntry(Entry);
    }
  }
}

VOID Ip4ReassemblyTick(IP4_ASSEMBLE_TABLE *Table) {
  for (EFI_LIST_ENTRY &Bucket : Table->Bucket) {
    // Next is read ahead because the entry at Link may be freed in the body.
    for (EFI_LIST_ENTRY *Link = Bucket.ForwardLink, *Next = Link->ForwardLink; Link != &Bucket;
         Link = Next, Next = Link->ForwardLink) {
      IP4_REASSEMBLY *Entry = EntryOf(Link);
      if (Entry->Life > 0 && --Entry->Life == 0) {
        Detach(Table, Entry);
        FreeEntry(Entry);
      }
    }
  }
}

// Takes over Packet in every case: it is freed, held in an entry, or becomes part of the datagram
// returned. A nullptr result therefore leaves the caller nothing to free.
NET_PACKET *Ip4Reassemble(IP4_ASSEMBLE_TABLE *Table, NET_PACKET *Packet) {
  IP4_HEADER *Head = Packet->Ip.Ip4;
  IP4_RX_INFO *Info = Ip4RxInfo(Packet);
  EFI_LIST_ENTRY *Bucket = &Table->Bucket[BucketOf(Head->Dst, Head->Src, Head->Id, Head->Protocol)];

  IP4_REASSEMBLY *Entry = nullptr;
  for (EFI_LIST_ENTRY *Link = Bucket->ForwardLink; Link != Bucket; Link = Link->ForwardLink) {
    IP4_REASSEMBLY *Candidate = EntryOf(Link);
    if (Candidate->Dst == Head->Dst && Candidate->Src == Head->Src && Candidate->Id == Head->Id &&
        Candidate->Protocol == Head->Protocol) {
      Entry = Candidate;
      break;
    }
  }
  if (Entry == nullptr) {
    Entry = static_cast<IP4_REASSEMBLY *>(PoolAllocZero(sizeof(IP4_REASSEMBLY)));
    if (Entry == nullptr) {
      NetBufferFree(Packet);
      return nullptr;
    }
    Entry->Dst = Head->Dst;
    Entry->Src = Head->Src;
    Entry->Id = Head->Id;
    Entry->Protocol = Head->Protocol;
    // Set only here, so later fragments do not prolong the wait.
    Entry->Life = IP4_FRAGMENT_LIFE;
    Entry->Arrival = Table->Arrivals++;
    InitListHead(&Entry->Fragments);
    InsertEntryAtHead(Bucket, &Entry->Link);
    Table->Count++;
  }

  // The first held fragment that starts after the new one; the one before it may cover the new head.
  EFI_LIST_ENTRY *Next = Entry->Fragments.ForwardLink;
  // Equal starts count as before the new one, so a duplicate meets its twin in the check below.
  while (Next != &Entry->Fragments && Ip4RxInfo(PacketOf(Next))->Start <= Info->Start) {
    Next = Next->ForwardLink;
  }
  if (Next->BackLink != &Entry->Fragments) {
    const IP4_RX_INFO *Before = Ip4RxInfo(PacketOf(Next->BackLink));
    if (Info->Start < Before->End) {
      // Data already held wins: a fragment wholly inside its predecessor adds nothing, and one
      // reaching past it keeps only the new tail.
      if (Info->End <= Before->End) {
        NetBufferFree(Packet);
        return nullptr;
      }
      TrimFragment(Packet, Before->End, Info->End);
    }
  }
  NetListLinkBefore(Next, &Packet->Link);
  Entry->FragmentCount++;
  Table->HeldFragments++;

  // Held fragments the new one covers go; one it overlaps in part cuts the new one's tail.
  while (Next != &Entry->Fragments) {
    NET_PACKET *Held = PacketOf(Next);
    const IP4_RX_INFO *HeldInfo = Ip4RxInfo(Held);
    Next = Next->ForwardLink;
    if (HeldInfo->End <= Info->End) {
      // The covered bytes are counted again as part of the new fragment, so they come off first.
      Entry->CurLen -= HeldInfo->Length;
      if (Entry->Info == HeldInfo) {
        Entry->Head = nullptr;
        Entry->Info = nullptr;
      }
      DropFragment(Entry, Table, Held);
      continue;
    }
    if (HeldInfo->Start >= Info->End) {
      break;
    }
    // Trimming the head may have moved the new start up to this one's, and this one reaches
    // further, so nothing new is left.
    if (HeldInfo->Start == Info->Start) {
      DropFragment(Entry, Table, Packet);
      return nullptr;
    }
    TrimFragment(Packet, Info->Start, HeldInfo->Start);
    break;
  }

  // Added only after all trimming, so overlapping bytes are not counted twice. Fragments [0,
  // 1480), [2960, 3500) and [1480, 2960) bring CurLen to 1480, 2020 and 3500, the last equal to
  // TotalLen.
  Entry->CurLen += Info->Length;
  if (Info->Start == 0) {
    // Both pointers lead into the packet just linked, so they hold only while it stays in the
    // list.
    Entry->Head = Head;
    Entry->Info = Info;
  }
  if ((Head->Fragment & IP4_HEAD_MF_MASK) == 0 && Entry->TotalLen == 0) {
    // Zero means the end is not known yet; the first fragment without MF settles it.
    Entry->TotalLen = Info->End;
  }

  if (Entry->TotalLen == 0 || Entry->CurLen < Entry->TotalLen) {
    // The limits apply only while the datagram is unfinished, so a fragment that completes one is
    // not refused for lack of room.
    while (Table->Count > IP4_MOST_REASSEMBLIES || Table->HeldFragments > IP4_MOST_HELD_FRAGMENTS) {
      const UINT32 Before = Table->Count;
      DropOldest(Table, Entry);
      // An unchanged count means only this entry is left; if it alone holds too many fragments, it
      // goes too, with the new packet in it.
      if (Table->Count == Before) {
        break;
      }
    }
    if (Table->HeldFragments > IP4_MOST_HELD_FRAGMENTS) {
      Detach(Table, Entry);
      FreeEntry(Entry);
    }
    return nullptr;
  }

  Detach(Table, Entry);
  const IP4_RX_INFO *Last = Ip4RxInfo(PacketOf(Entry->Fragments.BackLink));
  IP4_HEADER *FirstHead = Entry->Head;
  // A datagram longer than IPv4 can carry, or one with a hole, is dropped whole.
  if (Last->End != Entry->TotalLen || FirstHead == nullptr ||
      Ip4HeaderLength(FirstHead) + UINT32(Entry->TotalLen) > IP4_MAX_PACKET_SIZE) {
    FreeEntry(Entry);
    return nullptr;
  }
  // A copy, so that widening it to the whole datagram leaves the first fragment's own record as it
  // was.
  IP4_RX_INFO Whole = *Entry->Info;
  NET_PACKET *Datagram = Join(Entry);
  if (Datagram == nullptr) {
    FreeEntry(Entry);
    return nullptr;
  }
  // The header now describes the whole datagram, not its first fragment.
  FirstHead->TotalLen = UINT16(Ip4HeaderLength(FirstHead) + Entry->TotalLen);
  FirstHead->Fragment &= UINT16(~(IP4_HEAD_MF_MASK | IP4_HEAD_OFFSET_MASK));
  Whole.Start = 0;
  Whole.Length = Entry->TotalLen;
  Whole.End = Entry->TotalLen;
  // The header still lies in the first fragment, which the entry keeps alive until the datagram is
  // freed.
  Datagram->Ip.Ip4 = FirstHead;
  *Ip4RxInfo(Datagram) = Whole;
  return Datagram;
}
