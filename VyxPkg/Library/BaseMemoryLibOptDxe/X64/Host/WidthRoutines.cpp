// The host's routines in both vector widths, from the processor-independent loops.
#include "WidthRoutines.h"

// The loops' helpers take and return 32-byte vectors without AVX in their own signatures; they are
// always inlined into the AVX2 routines, so no call ever passes one.
#pragma clang diagnostic ignored "-Wpsabi"

#include "../../Olm/CompareRanges.h"
#include "../../Olm/CopyBytes.h"

namespace MemLib {

VOID *CopyNarrow(VOID *Destination, const VOID *Source, UINTN Length) {
  __builtin_assume(Length > ShortCopyLimit);
  return CopyBytes<Block16>(Destination, Source, Length);
}

[[gnu::target("avx2")]] VOID *CopyWide(VOID *Destination, const VOID *Source, UINTN Length) {
  __builtin_assume(Length > ShortCopyLimit);
  return CopyBytes<Block32>(Destination, Source, Length);
}

INTN CompareNarrow(const VOID *Destination, const VOID *Source, UINTN Length) {
  __builtin_assume(Length > ShortCompareLimit);
  return CompareRanges<Block16>(Destination, Source, Length);
}

[[gnu::target("avx2")]] INTN CompareWide(const VOID *Destination, const VOID *Source, UINTN Length) {
  __builtin_assume(Length > ShortCompareLimit);
  return CompareRanges<Block32>(Destination, Source, Length);
}

VOID *FillNarrow(VOID *Buffer, UINTN Length, UINT64 Word) {
  __builtin_assume(Length > ShortFillLimit);
  FillBytes<Block16>(static_cast<UINT8 *>(Buffer), Length, MakeFillPattern(Word));
  return Buffer;
}

[[gnu::target("avx2")]] VOID *FillWide(VOID *Buffer, UINTN Length, UINT64 Word) {
  __builtin_assume(Length > ShortFillLimit);
  FillBytes<Block32>(static_cast<UINT8 *>(Buffer), Length, MakeFillPattern(Word));
  return Buffer;
}

}  // namespace MemLib
