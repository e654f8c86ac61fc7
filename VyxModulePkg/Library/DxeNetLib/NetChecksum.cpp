// Ones' complement sums (RFC 1071). Sums are in the byte order of the data, so a sum stored back
// into a packet is its network-order checksum; the order-independence of the sum lets the block
// loop add 32-bit words into a 64-bit total and fold once at the end.
#include <Library/DebugLib.h>
#include <Library/NetLib.h>

namespace {

UINT16 Fold(UINT64 Sum) {
  while ((Sum >> 16) != 0) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return UINT16(Sum);
}

}  // namespace

UINT16 EFIAPI NetBlockChecksum(IN CONST UINT8 *Bulk, IN UINT32 Len) {
  ASSERT(Bulk != nullptr || Len == 0);
  UINT64 Sum = 0;
  UINT32 Index = 0;
  for (; Len - Index >= 4; Index += 4) {
    UINT32 Word;
    __builtin_memcpy(&Word, Bulk + Index, 4);
    Sum += Word;
  }
  if (Len - Index >= 2) {
    UINT16 Half;
    __builtin_memcpy(&Half, Bulk + Index, 2);
    Sum += Half;
    Index += 2;
  }
  if (Index < Len) {
    // An odd last byte counts as if a zero byte followed it.
    const UINT8 Odd[2] = {Bulk[Index], 0};
    UINT16 Half;
    __builtin_memcpy(&Half, Odd, 2);
    Sum += Half;
  }
  return Fold(Sum);
}

UINT16 EFIAPI NetChecksumAdd(IN UINT16 Checksum1, IN UINT16 Checksum2) {
  return Fold(UINT32(Checksum1) + Checksum2);
}

UINT16 EFIAPI NetBufferChecksum(IN NET_PACKET *Nbuf) {
  ASSERT_NOT_NULL(Nbuf);
  ASSERT(Nbuf->Signature == NET_PACKET_SIGNATURE);
  UINT16 Total = 0;
  UINT32 Offset = 0;
  for (UINT32 Index = 0; Index < Nbuf->BlockOpNum; Index++) {
    const NET_WINDOW &Window = Nbuf->BlockOp[Index];
    if (Window.Size == 0) {
      continue;
    }
    UINT16 BlockSum = NetBlockChecksum(Window.Head, Window.Size);
    // After an odd number of bytes this window's words straddle the ones the sum is made of.
    if ((Offset & 1) != 0) {
      BlockSum = ByteSwap16(BlockSum);
    }
    Total = NetChecksumAdd(Total, BlockSum);
    Offset += Window.Size;
  }
  return Total;
}
