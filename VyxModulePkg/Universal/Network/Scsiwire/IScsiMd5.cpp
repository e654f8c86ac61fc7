/*
 * Computes MD5 digests over data that arrives in pieces of any length. Md5Initialize must come
 * first; Md5AddBytes then gathers input in the context's 64-byte block, and each full block is
 * mixed into the four state words. Md5Finish adds the padding and the bit length through the same
 * path, writes out the state and wipes the context. The Status field guards the order of calls:
 * after the finish, further additions are refused until the context is initialized again.
 */
#include "IScsiMd5.h"

#include <Library/BaseMemoryLib.h>

namespace {

UINT32 Md5FuncF(UINT32 X, UINT32 Y, UINT32 Z) {
  return (X & Y) | (~X & Z);
}
UINT32 Md5FuncG(UINT32 X, UINT32 Y, UINT32 Z) {
  return (X & Z) | (Y & ~Z);
}
UINT32 Md5FuncH(UINT32 X, UINT32 Y, UINT32 Z) {
  return X ^ Y ^ Z;
}
UINT32 Md5FuncI(UINT32 X, UINT32 Y, UINT32 Z) {
  return Y ^ (X | ~Z);
}

using MD5_FUNC = UINT32 (*)(UINT32, UINT32, UINT32);
// Indexed by pass, like the shift and word tables below, so their orders must stay in step.
constinit const MD5_FUNC mPassFunctions[4] = {Md5FuncF, Md5FuncG, Md5FuncH, Md5FuncI};

// The sine-derived constants, the shift amounts per pass and the message word of each step.
constinit const UINT32 mConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constinit const UINT8 mShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
// Step i of pass p reads word (Start[p] + i * Stride[p]) mod 16.
constinit const UINT8 mWordStart[4] = {0, 1, 5, 0};
constinit const UINT8 mWordStride[4] = {1, 5, 3, 7};

// Count must be 1 to 31, since a shift by 32 is undefined; the table's shifts run from 4 to 23.
UINT32 RotateLeft(UINT32 Value, UINT32 Count) {
  return (Value << Count) | (Value >> (32 - Count));
}

VOID Compress(UINT32 *State, CONST UINT8 *Block) {
  UINT32 Words[16];
  for (UINTN Index = 0; Index < 16; Index++) {
    // Words are assembled byte by byte in little-endian order, so Block needs no alignment.
    Words[Index] = static_cast<UINT32>(Block[4 * Index]) | static_cast<UINT32>(Block[4 * Index + 1]) << 8 |
                   static_cast<UINT32>(Block[4 * Index + 2]) << 16 | static_cast<UINT32>(Block[4 * Index + 3]) << 24;
  }
  UINT32 A = State[0], B = State[1], C = State[2], D = State[3];
  for (UINTN Step = 0; Step < 64; Step++) {
    const UINTN Pass = Step / 16;
    // Step 18 is step 2 of pass 1 and reads word (1 + 2 * 5) % 16 = 11.
    const UINTN Word = (mWordStart[Pass] + (Step % 16) * mWordStride[Pass]) % 16;
    const UINT32 Mixed = A + mPassFunctions[Pass](B, C, D) + Words[Word] + mConstants[Step];
    // The roles rotate, so B must be copied to C before it takes the new value.
    A = D;
    D = C;
    C = B;
    B = B + RotateLeft(Mixed, mShifts[Pass][Step % 4]);
  }
  State[0] += A;
  State[1] += B;
  State[2] += C;
  State[3] += D;
}

// Leaves Count below 64 on return, so there is room for at least one byte at the next call. It
// does not touch Context->Length, which lets Md5Finish send padding through it uncounted.
VOID Md5AbsorbBytes(ISCSI_MD5_CONTEXT *Context, CONST UINT8 *Data, UINTN Length) {
  while (Length != 0) {
    const UINTN Room = sizeof(Context->Block) - Context->Count;
    const UINTN Taken = Length < Room ? Length : Room;
    CopyMem(Context->Block + Context->Count, Data, Taken);
    Context->Count += Taken;
    Data += Taken;
    Length -= Taken;
    if (Context->Count == sizeof(Context->Block)) {
      Compress(Context->State, Context->Block);
      Context->Count = 0;
    }
  }
}

}  // namespace

VOID Md5Initialize(OUT ISCSI_MD5_CONTEXT *Context) {
  // Zeroing also sets Status to EFI_SUCCESS, which opens the context for use.
  ZeroMem(Context, sizeof(*Context));
  Context->State[0] = 0x67452301;
  Context->State[1] = 0xEFCDAB89;
  Context->State[2] = 0x98BADCFE;
  Context->State[3] = 0x10325476;
}

EFI_STATUS Md5AddBytes(IN OUT ISCSI_MD5_CONTEXT *Context, IN CONST VOID *Data, IN UINTN Length) {
  if (Context->Status != EFI_SUCCESS) {
    return Context->Status;
  }
  Md5AbsorbBytes(Context, static_cast<CONST UINT8 *>(Data), Length);
  Context->Length += Length;
  return EFI_SUCCESS;
}

EFI_STATUS Md5Finish(IN OUT ISCSI_MD5_CONTEXT *Context, OUT UINT8 *Digest) {
  if (Context->Status != EFI_SUCCESS) {
    return Context->Status;
  }
  static constexpr UINT8 Padding[64] = {0x80};
  const UINT64 Bits = Context->Length * 8;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. With Count 3 that takes 53 bytes; with
  // Count 60 it takes 60, which fills this block and 56 bytes of the next.
  Md5AbsorbBytes(Context, Padding, Context->Count < 56 ? 56 - Context->Count : 120 - Context->Count);
  UINT8 LengthBytes[8];
  for (UINTN Index = 0; Index < 8; Index++) {
    LengthBytes[Index] = static_cast<UINT8>(Bits >> (8 * Index));
  }
  Md5AbsorbBytes(Context, LengthBytes, sizeof(LengthBytes));
  for (UINTN Index = 0; Index < 16; Index++) {
    Digest[Index] = static_cast<UINT8>(Context->State[Index / 4] >> (8 * (Index % 4)));
  }
  ZeroMem(Context, sizeof(*Context));
  // Must follow the ZeroMem, which would otherwise reset the status to EFI_SUCCESS.
  Context->Status = EFI_ALREADY_STARTED;
  return EFI_SUCCESS;
}
