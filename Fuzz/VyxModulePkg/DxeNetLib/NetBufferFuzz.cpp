// Random sequences of packet-buffer operations checked against a plain byte model of each packet:
// contents, sizes, window invariants and checksums after every step, and every block freed exactly
// once at the end (the pool must be empty).
#include <Library/NetLib.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FakeMachine.h"

namespace {

// Every packet is paired with the bytes it should hold. The entry point lets the input choose an
// operation and a packet, applies the operation to the packet and its model alike, and appends a
// newly made packet to the list. Verify then compares the whole list, because packets may share
// blocks and a step on one must not change another. When the input is used up or sixteen packets
// are held, all are freed and no pool block may remain.
struct Held {
  NET_PACKET *Packet;
  std::vector<UINT8> Model;
};

// Undoes the new in FromFragments; the packet library calls it once the packet made there was
// built successfully, since ownership of the arena passes with it.
VOID EFIAPI FreeArena(VOID *Arena) {
  delete static_cast<std::vector<UINT8> *>(Arena);
}

#define Check(Condition)                                                   \
  do {                                                                     \
    if (!(Condition)) {                                                    \
      std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #Condition); \
      std::abort();                                                        \
    }                                                                      \
  } while (false)

// Adds big-endian 16-bit words, with an odd last byte taken as the high half of a word, and folds
// the carries back in. FF FF 00 02 gives 0x10001, which folds to 0x0002. The result is not
// complemented.
UINT16 ReferenceSum(const std::vector<UINT8> &Data) {
  UINT32 Sum = 0;
  for (size_t Index = 0; Index < Data.size(); Index += 2) {
    Sum += UINT32(Data[Index]) << 8 | (Index + 1 < Data.size() ? Data[Index + 1] : 0);
  }
  // One fold can carry again: 0x1FFFF becomes 0x10000 and only then 1.
  while (Sum >> 16) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return UINT16(Sum);
}

void Verify(const Held &Item) {
  NET_PACKET *Nbuf = Item.Packet;
  UINT32 Total = 0;
  for (UINT32 Index = 0; Index < Nbuf->BlockOpNum; Index++) {
    const NET_WINDOW &Window = Nbuf->BlockOp[Index];
    Check(Window.BlockHead <= Window.Head && Window.Head <= Window.Tail && Window.Tail <= Window.BlockTail);
    Check(UINT32(Window.Tail - Window.Head) == Window.Size);
    Total += Window.Size;
  }
  Check(Total == Nbuf->TotalSize && Total == Item.Model.size());
  // One byte more than the packet holds is asked for, so the copy has to stop at the packet's end
  // by itself.
  std::vector<UINT8> Bytes(Total + 1);
  Check(NetBufferCopy(Nbuf, 0, Total + 1, Bytes.data()) == Total);
  Bytes.resize(Total);
  Check(Bytes == Item.Model);
  const UINT16 Sum = NetBufferChecksum(Nbuf);
  UINT8 Stored[2];
  std::memcpy(Stored, &Sum, 2);
  // The checksum is stored in network byte order, so it is rebuilt from its bytes in memory and
  // the comparison does not depend on the host's byte order.
  Check(UINT16(Stored[0] << 8 | Stored[1]) == ReferenceSum(Item.Model) || (Total == 0 && Sum == 0));
}

// Nobody else can see the packet's blocks: its vector, and every vector a fragment's vector keeps
// alive, has one reference.
bool SoleOwner(const NET_PACKET *Nbuf) {
  if (Nbuf->RefCnt != 1) {
    return false;
  }
  // FreeArg is another block set only when Free is NetVectorReleaseCallback. With a different
  // callback it can be anything, such as the arena given with FreeArena, and must not be followed.
  for (const NET_BLOCK_SET *Vector = Nbuf->Vector; Vector != nullptr;
       Vector = Vector->Free == NetVectorReleaseCallback ? static_cast<const NET_BLOCK_SET *>(Vector->FreeArg)
                                                         : nullptr) {
    if (Vector->RefCnt != 1) {
      return false;
    }
  }
  return true;
}

NET_PACKET *FromFragments(FuzzedDataProvider &Input, std::vector<UINT8> &Model) {
  auto *Arena = new std::vector<UINT8>(Input.ConsumeIntegralInRange<UINT32>(1, 600));
  // The step of 7 is odd, so values repeat only after 256 bytes and misplaced or swapped spans
  // show up in the comparison.
  for (size_t Index = 0; Index < Arena->size(); Index++) {
    (*Arena)[Index] = UINT8(Index * 7 + 3);
  }
  std::vector<NET_DATA_SPAN> Spans;
  // Zero-length spans are allowed on purpose. They do not advance Offset, so the limit of eight is
  // what ends the loop once the input has run out and each length comes back as 0.
  for (UINT32 Offset = 0; Offset < Arena->size() && Spans.size() < 8;) {
    const UINT32 Len = Input.ConsumeIntegralInRange<UINT32>(0, UINT32(Arena->size()) - Offset);
    Spans.push_back({Len, Arena->data() + Offset});
    Offset += Len;
  }
  if (Spans.empty()) {
    Spans.push_back({UINT32(Arena->size()), Arena->data()});
  }
  const std::vector<NET_DATA_SPAN> Before = Spans;
  const UINT32 HeadSpace = Input.ConsumeIntegralInRange<UINT32>(0, 64);
  const UINT32 HeadLen = Input.ConsumeIntegralInRange<UINT32>(0, 80);
  NET_PACKET *Nbuf = NetBufferFromFragments(Spans.data(), UINT32(Spans.size()), HeadSpace, HeadLen, FreeArena, Arena);
  // The caller's span table must come back unchanged; the model below is built from it.
  for (size_t Index = 0; Index < Spans.size(); Index++) {
    Check(Spans[Index].Len == Before[Index].Len && Spans[Index].Bulk == Before[Index].Bulk);
  }
  // On failure the arena still belongs to this function, and FreeArena will not be called for it.
  if (Nbuf == nullptr) {
    delete Arena;
    return nullptr;
  }
  for (const NET_DATA_SPAN &Span : Spans) {
    Model.insert(Model.end(), Span.Bulk, Span.Bulk + Span.Len);
  }
  return Nbuf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  FakeMachine::Get().Reset();
  FuzzedDataProvider Input(Data, Size);
  std::vector<Held> Packets;
  UINT8 Fill = 0;
  while (Input.remaining_bytes() > 0 && Packets.size() < 16) {
    const UINT8 Operation = Input.ConsumeIntegralInRange<UINT8>(0, 8);
    // Item points into Packets, so a new packet is appended only after the switch, when a
    // reallocation can no longer leave it dangling in use.
    Held *Item = Packets.empty() ? nullptr : &Packets[Input.ConsumeIntegralInRange<size_t>(0, Packets.size() - 1)];
    Held New{};
    switch (Operation) {
      case 0: {
        const UINT32 Len = Input.ConsumeIntegralInRange<UINT32>(1, 2000);
        New.Packet = NetBufferAllocate(Len);
        if (New.Packet != nullptr) {
          // Reserving head room adds no data, so the model stays empty.
          NetBufferReserveHead(New.Packet, Input.ConsumeIntegralInRange<UINT32>(0, Len));
        }
        break;
      }
      case 1:
        New.Packet = FromFragments(Input, New.Model);
        break;
      case 2:
        if (Item != nullptr) {
          New.Packet = NetBufferClone(Item->Packet);
          New.Model = Item->Model;
        }
        break;
      case 3:
        if (Item != nullptr) {
          const UINT32 Offset = Input.ConsumeIntegral<UINT32>() % (Item->Model.size() + 2);
          const UINT32 Len = Input.ConsumeIntegral<UINT32>() % (Item->Model.size() + 2);
          New.Packet = NetBufferGetFragment(Item->Packet, Offset, Len, Input.ConsumeIntegralInRange<UINT32>(0, 64));
          // Success is required exactly when the range is non-empty and inside the packet. With 10
          // bytes, offset 4 and length 6 must work and length 7 must fail. The sum is 64-bit so
          // that it cannot wrap.
          Check((New.Packet != nullptr) == (Len != 0 && UINT64(Offset) + Len <= Item->Model.size()));
          if (New.Packet != nullptr) {
            New.Model.assign(Item->Model.begin() + Offset, Item->Model.begin() + Offset + Len);
          }
        }
        break;
      case 4:
        if (Item != nullptr) {
          New.Packet = NetBufferDuplicate(Item->Packet, Input.ConsumeIntegralInRange<UINT32>(0, 64));
          if (New.Packet != nullptr) {
            New.Model = Item->Model;
          }
        }
        break;
      case 5:
        if (Item != nullptr) {
          const bool FromHead = Input.ConsumeBool();
          // Lengths up to three bytes past the size are tried; the trim must then remove only what
          // is there.
          const UINT32 Len = Input.ConsumeIntegral<UINT32>() % (Item->Model.size() + 4);
          const UINT32 Removed = NetBufferTrim(Item->Packet, Len, FromHead);
          Check(Removed == std::min<size_t>(Len, Item->Model.size()));
          if (FromHead) {
            Item->Model.erase(Item->Model.begin(), Item->Model.begin() + Removed);
          } else {
            Item->Model.resize(Item->Model.size() - Removed);
          }
        }
        break;
      case 6:
        // Room is written only while the packet's blocks are its own.
        if (Item != nullptr && SoleOwner(Item->Packet)) {
          const bool FromHead = Input.ConsumeBool();
          const UINT32 Len = Input.ConsumeIntegralInRange<UINT32>(1, 300);
          UINT8 *Room = NetBufferAllocSpace(Item->Packet, Len, FromHead);
          if (Room != nullptr) {
            // Each write uses the next fill value, so bytes left from an earlier write are told
            // apart until the value wraps.
            std::vector<UINT8> Bytes(Len, ++Fill);
            std::memcpy(Room, Bytes.data(), Len);
            Item->Model.insert(FromHead ? Item->Model.begin() : Item->Model.end(), Bytes.begin(), Bytes.end());
          }
        }
        break;
      case 7:
        if (Item != nullptr) {
          NET_DATA_SPAN Table[8];
          UINT32 Count = Input.ConsumeIntegralInRange<UINT32>(0, 8);
          // Count goes in as the room in the table and comes back as the entries used. A refusal
          // is accepted, as the packet may have more pieces than that.
          if (NetBufferBuildFragmentTable(Item->Packet, Table, &Count) == EFI_SUCCESS) {
            std::vector<UINT8> Joined;
            for (UINT32 Index = 0; Index < Count; Index++) {
              Check(Table[Index].Len != 0);
              Joined.insert(Joined.end(), Table[Index].Bulk, Table[Index].Bulk + Table[Index].Len);
            }
            Check(Joined == Item->Model);
          }
        }
        break;
      default:
        if (Item != nullptr) {
          // The packet is freed before the last entry takes its slot; the order of the list does
          // not matter.
          NetBufferFree(Item->Packet);
          *Item = Packets.back();
          Packets.pop_back();
          Item = nullptr;
        }
        break;
    }
    if (New.Packet != nullptr) {
      Packets.push_back(std::move(New));
    }
    for (const Held &Each : Packets) {
      Verify(Each);
    }
  }
  for (Held &Each : Packets) {
    NetBufferFree(Each.Packet);
  }
  Check(FakeMachine::Get().Live.empty());
  return 0;
}
