// LZ77 over an 8 KiB window with a tree match finder (the longest match, the most recent of the longest),
// one step of lazy matching, and Huffman-coded blocks (CompressBlock.cpp).
#include "Compress.h"

#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>

#include "CompressState.h"

using namespace CompressFormat;

namespace {

constexpr UINT32 kHeaderSize = 8;

UINT32 ReadInput(COMPRESS_STATE *State, UINT8 *Into, UINT32 Wanted) {
  const UINTN Left = static_cast<UINTN>(State->SrcEnd - State->Src);
  const UINT32 Count = Left < Wanted ? static_cast<UINT32>(Left) : Wanted;
  if (Count == 0) {
    return 0;
  }
  CopyMem(Into, State->Src, Count);
  State->Src += Count;
  State->OriginalBytes += Count;
  return Count;
}

VOID PutByte(COMPRESS_STATE *State, UINT8 Byte) {
  if (State->DstCursor < State->DstCapacity) {
    State->Dst[State->DstCursor] = Byte;
  }
  State->DstCursor++;
}

// A recorded position of the text as it is now: one that is not below the current position was recorded
// before the window last moved back by 8192.
UINT32 Unwrap(CONST COMPRESS_STATE *State, UINT32 Recorded) {
  return Recorded >= State->Pos ? Recorded - kWindowSize : Recorded;
}

UINT32 ChildHash(UINT32 Node, UINT32 Byte) {
  // Multiplicative hashing of the pair: nodes and bytes that differ in few bits still land far apart.
  return 2 * kWindowSize + (((Node << 8) | Byte) * 2654435761u >> (32 - kHashBits));
}

UINT16 Child(COMPRESS_STATE *State, UINT32 Node, UINT32 Byte) {
  UINT16 Found = State->Next[ChildHash(Node, Byte)];
  State->Parent[kNoNode] = static_cast<UINT16>(Node);  // the end of every chain stops the walk
  while (State->Parent[Found] != Node) {
    Found = State->Next[Found];
  }
  return Found;
}

VOID MakeChild(COMPRESS_STATE *State, UINT32 Node, UINT32 Byte, UINT32 NewChild) {
  const UINT32 Head = ChildHash(Node, Byte);
  const UINT16 First = State->Next[Head];
  State->Next[Head] = static_cast<UINT16>(NewChild);
  State->Next[NewChild] = First;
  State->Prev[First] = static_cast<UINT16>(NewChild);
  State->Prev[NewChild] = static_cast<UINT16>(Head);
  State->Parent[NewChild] = static_cast<UINT16>(Node);
  State->ChildCount[Node]++;
}

// The length, from Start up to Limit, over which the two strings agree; eight bytes a step.
UINT32 CommonLength(CONST UINT8 *One, CONST UINT8 *Two, UINT32 Start, UINT32 Limit) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first differing byte is the lowest one");
  UINT32 Length = Start;
  while (Length < Limit) {
    UINT64 A = 0;
    UINT64 B = 0;
    __builtin_memcpy(&A, One + Length, sizeof(A));
    __builtin_memcpy(&B, Two + Length, sizeof(B));
    if (A != B) {
      Length += static_cast<UINT32>(__builtin_ctzll(A ^ B)) / 8;
      return Length < Limit ? Length : Limit;
    }
    Length += sizeof(A);
  }
  return Limit;
}

// Puts With in Old's place among Old's siblings.
VOID TakePlace(COMPRESS_STATE *State, UINT32 Old, UINT32 With) {
  const UINT16 Before = State->Prev[Old];
  const UINT16 After = State->Next[Old];
  State->Prev[With] = Before;
  State->Next[Before] = static_cast<UINT16>(With);
  State->Next[With] = After;
  State->Prev[After] = static_cast<UINT16>(With);
  State->Parent[With] = State->Parent[Old];
}

// The edge to Old differs from the current string after MatchLength bytes: a new internal node there
// holds Old and the current position's leaf.
VOID Split(COMPRESS_STATE *State, UINT32 Old) {
  const UINT16 Node = State->FreeNode;
  State->FreeNode = State->Next[Node];
  State->ChildCount[Node] = 0;
  TakePlace(State, Old, Node);
  State->Level[Node] = static_cast<UINT8>(State->MatchLength);
  State->Position[Node] = static_cast<UINT16>(State->Pos);
  MakeChild(State, Node, State->Text[State->MatchPosition + State->MatchLength], Old);
  MakeChild(State, Node, State->Text[State->Pos + State->MatchLength], State->Pos);
}

// Where a search for the current position starts when the previous one matched 4 bytes or more: the
// current string matches one byte less at the previous match's next position.
VOID ResumeFromPreviousMatch(COMPRESS_STATE *State, UINT32 *Below) {
  State->MatchLength--;
  UINT32 Node = (State->MatchPosition + 1) | kWindowSize;
  UINT32 Up = 0;
  while ((Up = State->Parent[Node]) == kNoNode) {
    Node = State->Next[Node];  // a replaced leaf names its replacement
  }
  while (State->Level[Up] >= State->MatchLength) {
    Node = Up;
    Up = State->Parent[Up];
  }
  UINT32 Refresh = Up;
  while ((State->Position[Refresh] & kStalePosition) != 0) {
    State->Position[Refresh] = static_cast<UINT16>(State->Pos);
    Refresh = State->Parent[Refresh];
  }
  if (Refresh < kWindowSize) {
    State->Position[Refresh] = static_cast<UINT16>(State->Pos | kStalePosition);
  }
  *Below = Node;
}

// Inserts the current position's leaf; MatchLength and MatchPosition get its longest match.
VOID InsertNode(COMPRESS_STATE *State) {
  UINT32 Node = 0;
  UINT32 Parent = 0;
  if (State->MatchLength >= 4) {
    ResumeFromPreviousMatch(State, &Node);
  } else {
    Parent = State->Text[State->Pos] + kWindowSize;
    Node = Child(State, Parent, State->Text[State->Pos + 1]);
    if (Node == kNoNode) {
      MakeChild(State, Parent, State->Text[State->Pos + 1], State->Pos);
      State->MatchLength = 1;
      return;
    }
    State->MatchLength = 2;
  }
  for (;;) {
    UINT32 Depth = kMaxMatch;
    if (Node >= kWindowSize) {
      State->MatchPosition = Unwrap(State, Node);
    } else {
      Depth = State->Level[Node];
      State->MatchPosition = Unwrap(State, State->Position[Node] & ~kStalePosition);
    }
    CONST UINT8 *Current = &State->Text[State->Pos];
    CONST UINT8 *Earlier = &State->Text[State->MatchPosition];
    const UINT32 Common = CommonLength(Current, Earlier, State->MatchLength, Depth);
    State->MatchLength = Common;
    if (Common < Depth) {
      Split(State, Node);
      return;
    }
    if (State->MatchLength >= kMaxMatch) {
      break;
    }
    State->Position[Node] = static_cast<UINT16>(State->Pos);
    Parent = Node;
    Node = Child(State, Parent, Current[State->MatchLength]);
    if (Node == kNoNode) {
      MakeChild(State, Parent, Current[State->MatchLength], State->Pos);
      return;
    }
    State->MatchLength++;
  }
  // A whole match of 256 bytes: the current leaf replaces the older one.
  TakePlace(State, Node, State->Pos);
  State->Parent[Node] = kNoNode;
  State->Next[Node] = static_cast<UINT16>(State->Pos);
}

// Removes the leaf of the current position, which holds the string of 8192 positions back.
VOID DeleteNode(COMPRESS_STATE *State) {
  const UINT32 Leaf = State->Pos;
  if (State->Parent[Leaf] == kNoNode) {
    return;
  }
  State->Next[State->Prev[Leaf]] = State->Next[Leaf];
  State->Prev[State->Next[Leaf]] = State->Prev[Leaf];
  const UINT32 Node = State->Parent[Leaf];
  State->Parent[Leaf] = kNoNode;
  if (Node >= kWindowSize || --State->ChildCount[Node] > 1) {
    return;
  }
  // Node is left with one child: the newest position goes up the ancestors that wait for it, then the
  // child takes Node's place.
  const UINT32 Recorded = Unwrap(State, State->Position[Node] & ~kStalePosition);
  UINT32 Newest = Recorded;
  UINT32 Up = State->Parent[Node];
  UINT32 Value = 0;
  while (((Value = State->Position[Up]) & kStalePosition) != 0) {
    Value = Unwrap(State, Value & ~kStalePosition);
    Newest = Value > Newest ? Value : Newest;
    State->Position[Up] = static_cast<UINT16>(Newest | kWindowSize);
    Up = State->Parent[Up];
  }
  if (Up < kWindowSize) {
    Value = Unwrap(State, Value);
    Newest = Value > Newest ? Value : Newest;
    State->Position[Up] = static_cast<UINT16>(Newest | kWindowSize | kStalePosition);
  }
  const UINT16 Remaining = Child(State, Node, State->Text[Recorded + State->Level[Node]]);
  State->Next[State->Prev[Remaining]] = State->Next[Remaining];
  State->Prev[State->Next[Remaining]] = State->Prev[Remaining];
  TakePlace(State, Node, Remaining);
  State->Parent[Node] = kNoNode;
  State->Next[Node] = State->FreeNode;
  State->FreeNode = static_cast<UINT16>(Node);
}

// The next position; at the end of the buffer the upper window and its look-ahead move down and more
// input follows them.
VOID Advance(COMPRESS_STATE *State) {
  State->Remaining--;
  if (++State->Pos == 2 * kWindowSize) {
    // The two ranges overlap; copying upwards from the start never reads a byte already written.
    for (UINT32 Index = 0; Index < kWindowSize + kMaxMatch; Index++) {
      State->Text[Index] = State->Text[Index + kWindowSize];
    }
    State->Remaining += ReadInput(State, &State->Text[kWindowSize + kMaxMatch], kWindowSize);
    State->Pos = kWindowSize;
  }
  DeleteNode(State);
  InsertNode(State);
}

VOID ClipMatch(COMPRESS_STATE *State) {
  if (State->MatchLength > State->Remaining) {
    State->MatchLength = State->Remaining;
  }
}

// Symbol is a byte, or 256 + length - 3 with Distance the distance less one.
VOID EmitSymbol(COMPRESS_STATE *State, UINT32 Symbol, UINT32 Distance) {
  State->FlagMask >>= 1;
  if (State->FlagMask == 0) {
    State->FlagMask = 0x80;
    if (State->BlockUsed >= State->BlockSize - 24) {
      CompressSendBlock(State);
      State->BlockUsed = 0;
    }
    State->FlagIndex = State->BlockUsed++;
    State->Block[State->FlagIndex] = 0;
  }
  State->Block[State->BlockUsed++] = static_cast<UINT8>(Symbol);
  State->CharLengthFreq[Symbol]++;
  if (Symbol < 256) {
    return;
  }
  State->Block[State->FlagIndex] = static_cast<UINT8>(State->Block[State->FlagIndex] | State->FlagMask);
  State->Block[State->BlockUsed++] = static_cast<UINT8>(Distance >> 8);
  State->Block[State->BlockUsed++] = static_cast<UINT8>(Distance);
  UINT32 Width = 0;
  for (; Distance != 0; Distance >>= 1) {
    Width++;
  }
  State->PositionFreq[Width]++;
}

VOID InitialiseTree(COMPRESS_STATE *State) {
  for (UINT32 Root = kWindowSize; Root < kRootNodes; Root++) {
    State->Level[Root] = 1;
    State->Position[Root] = kNoNode;
  }
  for (UINT32 Leaf = kWindowSize; Leaf < 2 * kWindowSize; Leaf++) {
    State->Parent[Leaf] = kNoNode;
  }
  for (UINT32 Node = 1; Node < kWindowSize - 1; Node++) {
    State->Next[Node] = static_cast<UINT16>(Node + 1);
  }
  State->Next[kWindowSize - 1] = kNoNode;
  State->FreeNode = 1;
  for (UINT32 Head = 2 * kWindowSize; Head < kNextLinks; Head++) {
    State->Next[Head] = kNoNode;
  }
}

VOID Encode(COMPRESS_STATE *State) {
  InitialiseTree(State);
  State->Remaining = ReadInput(State, &State->Text[kWindowSize], kWindowSize + kMaxMatch);
  State->MatchLength = 0;
  State->Pos = kWindowSize;
  InsertNode(State);
  ClipMatch(State);
  while (State->Remaining > 0) {
    UINT32 LastLength = State->MatchLength;
    const UINT32 LastPosition = State->MatchPosition;
    Advance(State);
    ClipMatch(State);
    if (State->MatchLength > LastLength || LastLength < kThreshold) {
      EmitSymbol(State, State->Text[State->Pos - 1], 0);
      continue;
    }
    EmitSymbol(State, LastLength + (256 - kThreshold), (State->Pos - LastPosition - 2) & (kWindowSize - 1));
    while (--LastLength > 0) {
      Advance(State);
    }
    ClipMatch(State);
  }
  CompressSendBlock(State);
  CompressPutBits(State, 7, 0);
}

// The block buffer shrinks by a tenth per failed allocation, down to 4 KiB.
BOOLEAN AllocateBlock(COMPRESS_STATE *State) {
  for (UINT32 Size = kBlockBufferFirst; Size >= kBlockBufferLeast; Size = (Size / 10) * 9) {
    State->Block = static_cast<UINT8 *>(PoolAllocZero(Size));
    if (State->Block != nullptr) {
      State->BlockSize = Size;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

EFI_STATUS CompressBuffer(IN CONST UINT8 *Src, IN UINT64 SrcSize, IN UINT8 *Dst OPTIONAL, IN OUT UINT64 *DstSize) {
  if (DstSize == nullptr || (Src == nullptr && SrcSize != 0) || SrcSize > 0xFFFFFFFFu ||
      (Dst == nullptr && *DstSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  auto *State = static_cast<COMPRESS_STATE *>(PoolAllocZero(sizeof(COMPRESS_STATE)));
  if (State == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (!AllocateBlock(State)) {
    PoolFree(State);
    return EFI_OUT_OF_RESOURCES;
  }
  State->Src = Src;
  State->SrcEnd = Src + SrcSize;  // NULL + 0 for an empty input
  State->Dst = Dst;
  State->DstCapacity = *DstSize;
  for (UINT32 Index = 0; Index < kHeaderSize; Index++) {
    PutByte(State, 0);
  }
  Encode(State);
  PutByte(State, 0);

  const UINT64 StreamSize = State->CompressedBytes + 1;
  const UINT32 OriginalSize = State->OriginalBytes;
  State->DstCursor = 0;
  for (UINT32 Index = 0; Index < 4; Index++) {
    PutByte(State, static_cast<UINT8>(StreamSize >> (8 * Index)));
  }
  for (UINT32 Index = 0; Index < 4; Index++) {
    PutByte(State, static_cast<UINT8>(OriginalSize >> (8 * Index)));
  }
  PoolFree(State->Block);
  PoolFree(State);

  if (StreamSize > 0xFFFFFFFFu) {
    return EFI_INVALID_PARAMETER;  // the header cannot hold the stream's size
  }
  const UINT64 Needed = StreamSize + kHeaderSize;
  const BOOLEAN Fits = *DstSize >= Needed;
  *DstSize = Needed;
  return Fits ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL;
}
