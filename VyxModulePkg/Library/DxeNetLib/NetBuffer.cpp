// Packets as windows onto shared, reference-counted blocks: clones and fragments share the blocks,
// headers go into reserved head room, and only duplication, copies and header gathering move bytes.
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>

namespace {

UINTN PacketRecordSize(UINT32 BlockOpNum) {
  return sizeof(NET_PACKET) + BlockOpNum * sizeof(NET_WINDOW);
}
UINTN VectorRecordSize(UINT32 BlockNum) {
  return sizeof(NET_BLOCK_SET) + BlockNum * sizeof(NET_DATA_BLOCK);
}

// Entry check for packets: the signature tells a packet record from some other pointer, and a
// count of zero would mean that the last reference is already gone.
void CheckPacket(const NET_PACKET *Nbuf) {
  ASSERT_NOT_NULL(Nbuf);
  ASSERT(Nbuf->Signature == NET_PACKET_SIGNATURE);
  ASSERT(Nbuf->RefCnt > 0);
}

void CheckVector(const NET_BLOCK_SET *Vector) {
  ASSERT_NOT_NULL(Vector);
  ASSERT(Vector->Signature == NET_BLOCK_SET_SIGNATURE);
  ASSERT(Vector->RefCnt > 0);
}

// The window that holds the byte at Offset, with the bytes of the windows before it.
UINT32 WindowOfOffset(const NET_PACKET *Nbuf, UINT32 Offset, UINT32 *Before) {
  UINT32 Passed = 0;
  for (UINT32 Index = 0; Index < Nbuf->BlockOpNum; Index++) {
    if (Offset - Passed < Nbuf->BlockOp[Index].Size) {
      *Before = Passed;
      return Index;
    }
    Passed += Nbuf->BlockOp[Index].Size;
  }
  ASSERT_NEVER();
  *Before = Passed;
  return Nbuf->BlockOpNum - 1;
}

// The window shows the whole range, leaving neither head nor tail room. TotalSize is not touched,
// so whoever sets windows must keep it equal to the sum of their sizes.
void SetWindow(NET_WINDOW *Window, UINT8 *Bulk, UINT32 Len) {
  Window->BlockHead = Bulk;
  Window->Head = Bulk;
  Window->BlockTail = Bulk + Len;
  Window->Tail = Bulk + Len;
  Window->Size = Len;
}

// Drops the record's reference; at zero releases its vector, with or without the vector's callback.
void ReleasePacket(NET_PACKET *Nbuf, bool CallFree) {
  CheckPacket(Nbuf);
  if (--Nbuf->RefCnt > 0) {
    return;
  }
  NET_BLOCK_SET *Vector = Nbuf->Vector;
  if (Vector != nullptr) {
    if (CallFree) {
      NetVectorRelease(Vector);
    } else {
      // Without the callback, only a first block marked as owned is freed along with the vector
      // record. The other blocks are left to the caller.
      CheckVector(Vector);
      if (--Vector->RefCnt == 0) {
        if ((Vector->Flags & NET_BLOCK_SET_FIRST_OWNED) != 0) {
          PoolFree(Vector->Block[0].Bulk);
        }
        PoolFree(Vector);
      }
    }
  }
  PoolFree(Nbuf);
}

}  // namespace

// Makes the bookkeeping only: zeroed windows and, unless BlockNum is 0, a zeroed vector with one
// reference. With BlockNum 0 the caller must attach a vector itself, as NetBufferClone does.
NET_PACKET *EFIAPI NetBufferAllocRecord(IN UINT32 BlockNum, IN UINT32 BlockOpNum) {
  ASSERT(BlockOpNum >= 1);
  auto *Nbuf = static_cast<NET_PACKET *>(PoolAllocZero(PacketRecordSize(BlockOpNum)));
  if (Nbuf == nullptr) {
    return nullptr;
  }
  Nbuf->Signature = NET_PACKET_SIGNATURE;
  Nbuf->RefCnt = 1;
  Nbuf->BlockOpNum = BlockOpNum;
  InitListHead(&Nbuf->Link);
  if (BlockNum != 0) {
    auto *Vector = static_cast<NET_BLOCK_SET *>(PoolAllocZero(VectorRecordSize(BlockNum)));
    if (Vector == nullptr) {
      PoolFree(Nbuf);
      return nullptr;
    }
    Vector->Signature = NET_BLOCK_SET_SIGNATURE;
    Vector->RefCnt = 1;
    Vector->BlockCount = BlockNum;
    Nbuf->Vector = Vector;
  }
  return Nbuf;
}

NET_PACKET *EFIAPI NetBufferAllocate(IN UINT32 Len) {
  ASSERT(Len > 0);
  NET_PACKET *Nbuf = NetBufferAllocRecord(1, 1);
  if (Nbuf == nullptr) {
    return nullptr;
  }
  auto *Bulk = static_cast<UINT8 *>(PoolAlloc(Len));
  if (Bulk == nullptr) {
    PoolFree(Nbuf->Vector);
    PoolFree(Nbuf);
    return nullptr;
  }
  Nbuf->Vector->Block[0] = {Len, Bulk};
  Nbuf->Vector->Len = Len;
  // The window starts out empty at the front of the block, so all Len bytes are tail room.
  // NetBufferReserveHead can then turn part of that into head room before data is added.
  Nbuf->BlockOp[0] = {Bulk, Bulk + Len, Bulk, Bulk, 0};
  return Nbuf;
}

VOID EFIAPI NetBufferFree(IN NET_PACKET *Nbuf) {
  ReleasePacket(Nbuf, true);
}

VOID EFIAPI NetBufferFreeSkipCallback(IN NET_PACKET *Nbuf) {
  ReleasePacket(Nbuf, false);
}

// Drops one reference and, at zero, frees the blocks. A vector with a callback leaves its blocks
// to that callback, except a first block marked as owned, which came from this library's pool and
// is freed here. Without a callback every non-null block goes back to the pool.
VOID EFIAPI NetVectorRelease(IN NET_BLOCK_SET *Vector) {
  CheckVector(Vector);
  if (--Vector->RefCnt > 0) {
    return;
  }
  if (Vector->Free != nullptr) {
    if ((Vector->Flags & NET_BLOCK_SET_FIRST_OWNED) != 0) {
      PoolFree(Vector->Block[0].Bulk);
    }
    Vector->Free(Vector->FreeArg);
  } else {
    for (UINT32 Index = 0; Index < Vector->BlockCount; Index++) {
      if (Vector->Block[Index].Bulk != nullptr) {
        PoolFree(Vector->Block[Index].Bulk);
      }
    }
  }
  PoolFree(Vector);
}

// Fits the signature of a vector's callback, so that a fragment's vector can hold a reference on
// the vector of its source.
VOID EFIAPI NetVectorReleaseCallback(IN VOID *Vector) {
  NetVectorRelease(static_cast<NET_BLOCK_SET *>(Vector));
}

// The clone has its own windows, so trimming one packet leaves the other as it was. The bytes and
// the room around them are shared, so a write through one is seen by the other, and space claimed
// in both can be the same memory.
NET_PACKET *EFIAPI NetBufferClone(IN NET_PACKET *Nbuf) {
  CheckPacket(Nbuf);
  NET_PACKET *Clone = NetBufferAllocRecord(0, Nbuf->BlockOpNum);
  if (Clone == nullptr) {
    return nullptr;
  }
  Clone->Ip = Nbuf->Ip;
  Clone->Transport[0] = Nbuf->Transport[0];
  Clone->Transport[1] = Nbuf->Transport[1];
  CopyMem(Clone->ProtocolData, Nbuf->ProtocolData, NET_PROTOCOL_DATA_SIZE);
  Clone->TotalSize = Nbuf->TotalSize;
  CopyMem(Clone->BlockOp, Nbuf->BlockOp, Nbuf->BlockOpNum * sizeof(NET_WINDOW));
  Clone->Vector = Nbuf->Vector;
  // Each packet on the vector counts as one reference, so the blocks live until the last of them
  // is freed. The source must therefore have a vector.
  Nbuf->Vector->RefCnt++;
  return Clone;
}

NET_PACKET *EFIAPI NetBufferDuplicate(IN NET_PACKET *Nbuf, IN UINT32 HeadSpace) {
  CheckPacket(Nbuf);
  // Summed in 64 bits so that a large HeadSpace is refused instead of wrapping to a small block. A
  // sum of zero is refused too, as NetBufferAllocate needs a length above zero.
  const UINT64 Wanted = UINT64(Nbuf->TotalSize) + HeadSpace;
  if (Wanted == 0 || Wanted > 0xFFFFFFFF) {
    return nullptr;
  }
  NET_PACKET *Duplicate = NetBufferAllocate(UINT32(Wanted));
  if (Duplicate == nullptr) {
    return nullptr;
  }
  CopyMem(Duplicate->ProtocolData, Nbuf->ProtocolData, NET_PROTOCOL_DATA_SIZE);
  // The head must be reserved while the packet is still empty. For 100 bytes with a HeadSpace of
  // 14, the block has 114 bytes, the window moves to byte 14, and the 100 left are just enough for
  // the data.
  NetBufferReserveHead(Duplicate, HeadSpace);
  if (Nbuf->TotalSize != 0) {
    UINT8 *Dest = NetBufferAllocSpace(Duplicate, Nbuf->TotalSize, FALSE);
    NetBufferCopy(Nbuf, 0, Nbuf->TotalSize, Dest);
  }
  return Duplicate;
}

// The pointer is good only to the end of its window, as the next byte of the packet may lie in
// another block. An offset at or past TotalSize gives null.
UINT8 *EFIAPI NetBufferBytePointer(IN NET_PACKET *Nbuf, IN UINT32 Offset, OUT UINT32 *Index OPTIONAL) {
  CheckPacket(Nbuf);
  if (Offset >= Nbuf->TotalSize) {
    return nullptr;
  }
  UINT32 Before = 0;
  const UINT32 Window = WindowOfOffset(Nbuf, Offset, &Before);
  if (Index != nullptr) {
    *Index = Window;
  }
  return Nbuf->BlockOp[Window].Head + (Offset - Before);
}

// Enters the block in the vector as well as in the window, so it becomes one of the blocks a
// vector without a callback frees. The same Index is used for both, so it must be in range for
// both.
VOID EFIAPI NetBufferSetBlock(IN OUT NET_PACKET *Nbuf, IN UINT8 *Bulk, IN UINT32 Len, IN UINT32 Index) {
  CheckPacket(Nbuf);
  CheckVector(Nbuf->Vector);
  ASSERT(Index < Nbuf->BlockOpNum);
  ASSERT(Index < Nbuf->Vector->BlockCount);
  Nbuf->Vector->Block[Index] = {Len, Bulk};
  SetWindow(&Nbuf->BlockOp[Index], Bulk, Len);
}

// Sets the window alone. The memory must be kept alive by other means, as NetBufferGetFragment
// does with its reference on the source's vector.
VOID EFIAPI NetBufferSetBlockOp(IN OUT NET_PACKET *Nbuf, IN UINT8 *Bulk, IN UINT32 Len, IN UINT32 Index) {
  CheckPacket(Nbuf);
  ASSERT(Index < Nbuf->BlockOpNum);
  SetWindow(&Nbuf->BlockOp[Index], Bulk, Len);
}

NET_PACKET *EFIAPI NetBufferGetFragment(IN NET_PACKET *Nbuf, IN UINT32 Offset, IN UINT32 Len, IN UINT32 HeadSpace) {
  CheckPacket(Nbuf);
  if (Len == 0 || UINT64(Offset) + Len > Nbuf->TotalSize) {
    return nullptr;
  }
  // The windows First..Last hold the range; the fragment shows them without their room, so that
  // nothing written into the fragment reaches bytes the source still shows.
  UINT32 Before = 0;
  const UINT32 First = WindowOfOffset(Nbuf, Offset, &Before);
  const UINT32 FirstSkip = Offset - Before;
  const UINT32 FirstLen = Nbuf->BlockOp[First].Size - FirstSkip;
  UINT32 Last = First;
  UINT32 LastLen = Len;
  // With windows of 100, 50 and 200 bytes, Offset 80 and Len 100, the first gives 20 bytes, the
  // second all 50, and the loop stops at the third with Passed at 150. LastLen is then 180 - 150 =
  // 30, and 20 + 50 + 30 makes 100.
  if (FirstLen < Len) {
    UINT32 Passed = Before + Nbuf->BlockOp[First].Size;
    for (Last = First + 1; Last < Nbuf->BlockOpNum; Last++) {
      if (Passed + Nbuf->BlockOp[Last].Size >= Offset + Len) {
        break;
      }
      Passed += Nbuf->BlockOp[Last].Size;
    }
    ASSERT(Last < Nbuf->BlockOpNum);
    LastLen = Offset + Len - Passed;
  }

  // Window 0 is set aside for the head room, even when HeadSpace is 0, so the data windows start
  // at 1. The single block is that room; the data stays in the source's blocks.
  NET_PACKET *Fragment = NetBufferAllocRecord(1, Last - First + 2);
  if (Fragment == nullptr) {
    return nullptr;
  }
  UINT8 *Room = nullptr;
  if (HeadSpace != 0) {
    Room = static_cast<UINT8 *>(PoolAlloc(HeadSpace));
    if (Room == nullptr) {
      PoolFree(Fragment->Vector);
      PoolFree(Fragment);
      return nullptr;
    }
    Fragment->Vector->Flags = NET_BLOCK_SET_FIRST_OWNED;
  }
  NET_BLOCK_SET *Vector = Fragment->Vector;
  // When the fragment's vector goes, this callback drops the reference on the source's vector, so
  // the source packet may be freed before its fragments.
  Vector->Free = NetVectorReleaseCallback;
  Vector->FreeArg = Nbuf->Vector;
  Vector->Len = HeadSpace;
  Vector->Block[0] = {HeadSpace, Room};
  // Head and Tail both stand at the end of the room, which makes all of it head room.
  // NetBufferAllocSpace finds none in window 1 and steps back to this window.
  Fragment->BlockOp[0] = {Room, Room + HeadSpace, Room + HeadSpace, Room + HeadSpace, 0};

  const NET_WINDOW &FirstWindow = Nbuf->BlockOp[First];
  NetBufferSetBlockOp(Fragment, FirstWindow.Head + FirstSkip, Last == First ? Len : FirstLen, 1);
  for (UINT32 Index = First + 1; Index < Last; Index++) {
    NetBufferSetBlockOp(Fragment, Nbuf->BlockOp[Index].Head, Nbuf->BlockOp[Index].Size, Index - First + 1);
  }
  if (Last != First) {
    NetBufferSetBlockOp(Fragment, Nbuf->BlockOp[Last].Head, LastLen, Last - First + 1);
  }
  // This is the reference that the callback gives back. It is taken after the last failure exit,
  // so the exits above have nothing to undo.
  Nbuf->Vector->RefCnt++;
  Fragment->TotalSize = Len;
  CopyMem(Fragment->ProtocolData, Nbuf->ProtocolData, NET_PROTOCOL_DATA_SIZE);
  return Fragment;
}

// Builds a packet over the caller's fragments without copying them, apart from a header that spans
// several. ExtFree is called once the last reference to the vector is released, not when the build
// fails, so on null the fragments still belong to the caller.
NET_PACKET *EFIAPI NetBufferFromFragments(IN NET_DATA_SPAN *ExtFragment, IN UINT32 ExtNum, IN UINT32 HeadSpace,
                                          IN UINT32 HeadLen, IN NET_VECTOR_EXT_FREE ExtFree, IN VOID *Arg OPTIONAL) {
  ASSERT_NOT_NULL(ExtFragment);
  ASSERT(ExtNum > 0);
  ASSERT_NOT_NULL(ExtFree);
  // Gathering is needed only when the header does not lie in the first fragment alone.
  if (ExtNum == 1 || ExtFragment[0].Len >= HeadLen) {
    HeadLen = 0;
  }
  UINT8 *Gathered = nullptr;
  const UINT64 GatheredLen = UINT64(HeadSpace) + HeadLen;
  if (GatheredLen > 0xFFFFFFFF) {
    return nullptr;
  }
  if (GatheredLen != 0) {
    Gathered = static_cast<UINT8 *>(PoolAlloc(UINTN(GatheredLen)));
    if (Gathered == nullptr) {
      return nullptr;
    }
  }

  // Whole fragments that fit are copied and need no block; a fragment copied in part is advanced
  // past the copied bytes for the build and restored afterwards.
  UINT32 Copied = 0;
  UINT32 Next = 0;
  UINT32 SavedIndex = ExtNum;
  NET_DATA_SPAN Saved{};
  // With HeadSpace 16, HeadLen 40 and fragments of 30 and 100 bytes, the first is copied whole and
  // 10 bytes come from the second, which is left with 90. The break keeps Next on that fragment,
  // so its rest still gets a block. If all fragments together are shorter than HeadLen, Next
  // reaches ExtNum and the gathered block holds everything.
  for (UINT32 Left = HeadLen; Left != 0 && Next < ExtNum; Next++) {
    NET_DATA_SPAN &Fragment = ExtFragment[Next];
    const UINT32 Take = Fragment.Len < Left ? Fragment.Len : Left;
    CopyMem(Gathered + HeadSpace + Copied, Fragment.Bulk, Take);
    Copied += Take;
    Left -= Take;
    if (Take < Fragment.Len) {
      SavedIndex = Next;
      Saved = Fragment;
      Fragment.Bulk += Take;
      Fragment.Len -= Take;
      break;
    }
  }

  UINT64 DataLen = Copied;
  for (UINT32 Index = Next; Index < ExtNum; Index++) {
    DataLen += ExtFragment[Index].Len;
  }
  // A gathered block takes slot 0 and moves the remaining fragments up by one. In the example
  // above that makes 1 + 2 - 1 = 2 slots.
  const UINT32 First = Gathered != nullptr ? 1 : 0;
  NET_PACKET *Nbuf = nullptr;
  if (DataLen + HeadSpace <= 0xFFFFFFFF) {
    Nbuf = NetBufferAllocRecord(First + ExtNum - Next, First + ExtNum - Next);
  }
  if (Nbuf == nullptr) {
    if (Gathered != nullptr) {
      PoolFree(Gathered);
    }
  } else {
    NET_BLOCK_SET *Vector = Nbuf->Vector;
    Vector->Free = ExtFree;
    Vector->FreeArg = Arg;
    Vector->Len = UINT32(DataLen + HeadSpace);
    if (Gathered != nullptr) {
      // Gathered comes from the pool and is unknown to ExtFree, so the flag has the release code
      // free it separately.
      Vector->Flags = NET_BLOCK_SET_FIRST_OWNED;
      Vector->Block[0] = {UINT32(GatheredLen), Gathered};
      Nbuf->BlockOp[0] = {Gathered, Gathered + GatheredLen, Gathered + HeadSpace, Gathered + HeadSpace + Copied,
                          Copied};
    }
    for (UINT32 Index = Next; Index < ExtNum; Index++) {
      NetBufferSetBlock(Nbuf, ExtFragment[Index].Bulk, ExtFragment[Index].Len, First + Index - Next);
    }
    Nbuf->TotalSize = UINT32(DataLen);
  }
  if (SavedIndex < ExtNum) {
    ExtFragment[SavedIndex] = Saved;
  }
  return Nbuf;
}

// Lists the packet's bytes in order as spans that point into its blocks, so the packet must
// outlive their use. ExtNum brings in the table's capacity and takes back the count. When the
// table is too small, ExtNum keeps its value and the entries already written are only part of the
// packet.
EFI_STATUS EFIAPI NetBufferBuildFragmentTable(IN NET_PACKET *Nbuf, OUT NET_DATA_SPAN *ExtFragment,
                                              IN OUT UINT32 *ExtNum) {
  CheckPacket(Nbuf);
  ASSERT_NOT_NULL(ExtFragment);
  ASSERT_NOT_NULL(ExtNum);
  UINT32 Count = 0;
  for (UINT32 Index = 0; Index < Nbuf->BlockOpNum; Index++) {
    const NET_WINDOW &Window = Nbuf->BlockOp[Index];
    if (Window.Size == 0) {
      continue;
    }
    if (Count >= *ExtNum) {
      return EFI_BUFFER_TOO_SMALL;
    }
    ExtFragment[Count++] = {Window.Size, Window.Head};
  }
  *ExtNum = Count;
  return EFI_SUCCESS;
}

// Works on a packet as NetBufferAllocate returns it: one window, no data, no callback. Head and
// Tail move together, so the size stays 0 and the skipped bytes become head room.
VOID EFIAPI NetBufferReserveHead(IN OUT NET_PACKET *Nbuf, IN UINT32 Len) {
  CheckPacket(Nbuf);
  ASSERT(Nbuf->BlockOpNum == 1);
  ASSERT(Nbuf->TotalSize == 0);
  ASSERT(Nbuf->Vector->Free == nullptr);
  ASSERT(Nbuf->Vector->Len >= Len);
  NET_WINDOW &Window = Nbuf->BlockOp[0];
  Window.Head += Len;
  Window.Tail += Len;
  ASSERT(Window.Tail <= Window.BlockTail);
}

// Claims Len bytes in one piece and returns their start, without filling them in. The claim is
// never split between windows: if neither the window at that end of the data nor its neighbour has
// the room, the result is null and the packet is unchanged.
UINT8 *EFIAPI NetBufferAllocSpace(IN OUT NET_PACKET *Nbuf, IN UINT32 Len, IN BOOLEAN FromHead) {
  CheckPacket(Nbuf);
  ASSERT(Len > 0);
  UINT32 Index = 0;
  if (FromHead) {
    // The room just before the first data byte: that window's head room, or the window before it.
    if (Nbuf->TotalSize != 0) {
      NetBufferBytePointer(Nbuf, 0, &Index);
      if (Index > 0 && NetHeadRoom(Nbuf->BlockOp[Index]) < Len) {
        Index--;
      }
    }
    NET_WINDOW &Window = Nbuf->BlockOp[Index];
    if (NetHeadRoom(Window) < Len) {
      return nullptr;
    }
    Window.Head -= Len;
    Window.Size += Len;
    Nbuf->TotalSize += Len;
    return Window.Head;
  }
  if (Nbuf->TotalSize != 0) {
    NetBufferBytePointer(Nbuf, Nbuf->TotalSize - 1, &Index);
    // The windows after the one with the last data byte are empty, so claiming in the next one
    // keeps the bytes in order.
    if (NetTailRoom(Nbuf->BlockOp[Index]) < Len && Index < Nbuf->BlockOpNum - 1) {
      Index++;
    }
  }
  NET_WINDOW &Window = Nbuf->BlockOp[Index];
  if (NetTailRoom(Window) < Len) {
    return nullptr;
  }
  UINT8 *Claimed = Window.Tail;
  Window.Tail += Len;
  Window.Size += Len;
  Nbuf->TotalSize += Len;
  return Claimed;
}

// Cut bytes are not erased but become head or tail room, which a later claim can use again.
// TotalSize belongs to the packet and is left to the caller.
VOID EFIAPI NetBlockOpTrim(IN OUT NET_WINDOW *BlockOp, IN UINT32 Len, IN BOOLEAN FromHead) {
  ASSERT_NOT_NULL(BlockOp);
  ASSERT(BlockOp->Size >= Len);
  BlockOp->Size -= Len;
  if (FromHead) {
    BlockOp->Head += Len;
  } else {
    BlockOp->Tail -= Len;
  }
}

// Cuts up to Len bytes, across windows if needed, and returns how many went. Trimming 20 bytes
// from the head of windows of 14 and 100 empties the first and takes 6 from the second.
UINT32 EFIAPI NetBufferTrim(IN OUT NET_PACKET *Nbuf, IN UINT32 Len, IN BOOLEAN FromHead) {
  CheckPacket(Nbuf);
  if (Len > Nbuf->TotalSize) {
    Len = Nbuf->TotalSize;
  }
  if (Len == 0) {
    return 0;
  }
  Nbuf->TotalSize -= Len;
  UINT32 Left = Len;
  for (UINT32 Step = 0; Step < Nbuf->BlockOpNum && Left != 0; Step++) {
    NET_WINDOW &Window = Nbuf->BlockOp[FromHead ? Step : Nbuf->BlockOpNum - 1 - Step];
    const UINT32 Take = Window.Size < Left ? Window.Size : Left;
    NetBlockOpTrim(&Window, Take, FromHead);
    Left -= Take;
  }
  // Holds as long as TotalSize equals the sum of the window sizes.
  ASSERT(Left == 0);
  return Len;
}

UINT32 EFIAPI NetBufferCopy(IN NET_PACKET *Nbuf, IN UINT32 Offset, IN UINT32 Len, OUT UINT8 *Dest) {
  CheckPacket(Nbuf);
  ASSERT_NOT_NULL(Dest);
  if (Len == 0 || Offset >= Nbuf->TotalSize) {
    return 0;
  }
  // Subtracting from TotalSize, rather than adding Offset and Len, cannot overflow, since Offset
  // is known to be smaller here.
  if (Len > Nbuf->TotalSize - Offset) {
    Len = Nbuf->TotalSize - Offset;
  }
  UINT32 Before = 0;
  UINT32 Index = WindowOfOffset(Nbuf, Offset, &Before);
  UINT32 Skip = Offset - Before;
  UINT32 Copied = 0;
  // Only the first window is entered part way, so Skip falls back to 0 for those after it.
  for (; Copied < Len && Index < Nbuf->BlockOpNum; Index++, Skip = 0) {
    const NET_WINDOW &Window = Nbuf->BlockOp[Index];
    UINT32 Take = Window.Size - Skip;
    if (Take > Len - Copied) {
      Take = Len - Copied;
    }
    CopyMem(Dest + Copied, Window.Head + Skip, Take);
    Copied += Take;
  }
  return Copied;
}
