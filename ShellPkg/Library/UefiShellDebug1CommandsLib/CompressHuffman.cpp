// Huffman codes for one block: lengths limited to 16 bits, codes canonical.
#include "CompressState.h"

using namespace CompressFormat;

namespace {

// A binary tree over 510 leaves has 509 inner nodes, 1019 in all.
constexpr UINT32 kMaxNodes = 2 * kCharLengthSymbols - 1;

// Node numbers below Count are symbols and those from Count up are inner nodes, in the order they
// were made. Left and Right are set for inner nodes only.
struct HUFFMAN_WORK {
  UINT32 Count;
  CONST UINT32 *Freq;
  UINT16 Heap[kCharLengthSymbols + 1];  // 1-based
  UINT32 HeapSize;
  UINT16 Left[kMaxNodes];
  UINT16 Right[kMaxNodes];
  UINT16 Depth[kMaxNodes];
  UINT16 Order[kCharLengthSymbols];  // leaves as they leave the heap, the least frequent first
  UINT32 OrderCount;
  UINT32 LengthCount[kMaxCodeLength + 1];
};

// Restores the heap below Index, with the lowest frequency on top. Node is held aside while
// smaller children move up, and is stored once at the end.
VOID SiftDown(HUFFMAN_WORK &Work, UINT32 Index) {
  const UINT16 Node = Work.Heap[Index];
  for (UINT32 Child = 2 * Index; Child <= Work.HeapSize; Child = 2 * Index) {
    if (Child < Work.HeapSize && Work.Freq[Work.Heap[Child]] > Work.Freq[Work.Heap[Child + 1]]) {
      Child++;
    }
    if (Work.Freq[Node] <= Work.Freq[Work.Heap[Child]]) {
      break;
    }
    Work.Heap[Index] = Work.Heap[Child];
    Index = Child;
  }
  Work.Heap[Index] = Node;
}

// Removes the top of the heap and notes it in Order if it is a leaf. The heap must hold at least
// two nodes, so that one is left to sift.
UINT16 TakeMinimum(HUFFMAN_WORK &Work) {
  const UINT16 Node = Work.Heap[1];
  if (Node < Work.Count) {
    Work.Order[Work.OrderCount++] = Node;
  }
  Work.Heap[1] = Work.Heap[Work.HeapSize--];
  SiftDown(Work, 1);
  return Node;
}

// Leaf counts per depth, deeper leaves counted at 16, then leaves moved until the code fits in 16 bits.
VOID CountLengths(HUFFMAN_WORK &Work, UINT32 Root) {
  for (UINT32 Length = 0; Length <= kMaxCodeLength; Length++) {
    Work.LengthCount[Length] = 0;
  }
  Work.Depth[Root] = 0;
  // Children are made before their parents, so a walk down the node numbers sees every parent first.
  for (UINT32 Node = Root + 1; Node-- > 0;) {
    if (Node >= Work.Count) {
      Work.Depth[Work.Left[Node]] = static_cast<UINT16>(Work.Depth[Node] + 1);
      Work.Depth[Work.Right[Node]] = static_cast<UINT16>(Work.Depth[Node] + 1);
    } else if (Work.Freq[Node] != 0) {
      Work.LengthCount[Work.Depth[Node] < kMaxCodeLength ? Work.Depth[Node] : kMaxCodeLength]++;
    }
  }
  // Each leaf of length L counts 2^(16 - L), so a complete code sums to exactly 65536. Counting
  // deeper leaves at 16 pushes the sum above that.
  UINT32 Kraft = 0;
  for (UINT32 Length = 1; Length <= kMaxCodeLength; Length++) {
    Kraft += Work.LengthCount[Length] << (kMaxCodeLength - Length);
  }
  // Each round takes one leaf from length 16 and hangs it beside a shorter leaf, which moves one
  // level down. The number of leaves stays the same, the pair weighs what the shorter leaf did
  // alone, and the sum falls by exactly 1.
  while (Kraft > (1u << kMaxCodeLength)) {
    Work.LengthCount[kMaxCodeLength]--;
    for (UINT32 Length = kMaxCodeLength - 1; Length > 0; Length--) {
      if (Work.LengthCount[Length] != 0) {
        Work.LengthCount[Length]--;
        Work.LengthCount[Length + 1] += 2;
        break;
      }
    }
    Kraft--;
  }
}

}  // namespace

UINT32 CompressMakeCode(UINT32 Count, UINT32 *Freq, UINT8 *Lengths, UINT16 *Codes) {
  HUFFMAN_WORK Work;
  Work.Count = Count;
  Work.Freq = Freq;
  Work.HeapSize = 0;
  Work.OrderCount = 0;
  // Gives symbol 0 as the result when no frequency is set.
  Work.Heap[1] = 0;
  for (UINT32 Symbol = 0; Symbol < Count; Symbol++) {
    Lengths[Symbol] = 0;
    if (Freq[Symbol] != 0) {
      Work.Heap[++Work.HeapSize] = static_cast<UINT16>(Symbol);
    }
  }
  if (Work.HeapSize < 2) {
    Codes[Work.Heap[1]] = 0;
    return Work.Heap[1];
  }
  for (UINT32 Index = Work.HeapSize / 2; Index >= 1; Index--) {
    SiftDown(Work, Index);
  }
  UINT32 Made = Count;
  while (Work.HeapSize > 1) {
    const UINT16 First = TakeMinimum(Work);
    // The second minimum stays at the top and is replaced by the new parent, which saves a sift.
    // As it does not pass through TakeMinimum, it has to be noted in Order here.
    const UINT16 Second = Work.Heap[1];
    if (Second < Count) {
      Work.Order[Work.OrderCount++] = Second;
    }
    Freq[Made] = Freq[First] + Freq[Second];
    Work.Left[Made] = First;
    Work.Right[Made] = Second;
    Work.Heap[1] = static_cast<UINT16>(Made);
    SiftDown(Work, 1);
    Made++;
  }
  const UINT32 Root = Made - 1;
  CountLengths(Work, Root);

  UINT32 Next = 0;
  // Order begins with the least frequent symbols, so they take the longest lengths, whatever their
  // own depth in the tree was.
  for (UINT32 Length = kMaxCodeLength; Length > 0; Length--) {
    for (UINT32 Leaves = Work.LengthCount[Length]; Leaves > 0; Leaves--) {
      Lengths[Work.Order[Next++]] = static_cast<UINT8>(Length);
    }
  }
  // Start holds the next code of each length. One symbol of length 1 and two of length 2 give
  // Start[1] = 0 and Start[2] = (0 + 1) << 1 = 2, so the codes are 0, 10 and 11, given out in
  // symbol order. The last round writes index 17, hence the size.
  UINT32 Start[kMaxCodeLength + 2];
  Start[1] = 0;
  for (UINT32 Length = 1; Length <= kMaxCodeLength; Length++) {
    Start[Length + 1] = (Start[Length] + Work.LengthCount[Length]) << 1;
  }
  for (UINT32 Symbol = 0; Symbol < Count; Symbol++) {
    if (Lengths[Symbol] != 0) {
      Codes[Symbol] = static_cast<UINT16>(Start[Lengths[Symbol]]++);
    }
  }
  return Root;
}
