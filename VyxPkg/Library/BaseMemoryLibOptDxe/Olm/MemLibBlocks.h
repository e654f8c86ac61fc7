// The building blocks of the copy, fill and compare routines: unaligned loads and stores of
// 1 to 16 bytes. The 16-byte form is a vector, so it uses the processor's vector registers,
// and pairs of them become paired loads and stores.
#pragma once

#include <Uefi.h>

// The processor variant's fast paths, from the variant's folder.
#include <MemLibProcessor.h>

namespace MemLib {

using Block16 = UINT64 __attribute__((vector_size(16)));

template <typename T>
inline T Load(const UINT8 *Source) {
  T Value;
  __builtin_memcpy(&Value, Source, sizeof(T));
  return Value;
}

template <typename T>
inline void Store(UINT8 *Destination, T Value) {
  __builtin_memcpy(Destination, &Value, sizeof(T));
}

// Reading ahead keeps enough reads in flight for ranges beyond the caches. A hint, never a
// fault, so the address may lie past the range; it is formed as a number for that reason.
inline void PrefetchAhead(const UINT8 *Address) {
  __builtin_prefetch(reinterpret_cast<const VOID *>(reinterpret_cast<UINTN>(Address) + 2048));
}

// A fill value repeated over 16 bytes; every store offset keeps its phase when the length
// is a multiple of the value's size.
struct FillPattern {
  UINT64 Word;
  Block16 Block;
};

inline FillPattern MakeFillPattern(UINT64 Word) {
  return {Word, Block16{Word, Word}};
}

// 64-byte steps from Cursor (16-byte aligned) while more than 64 bytes remain, then the last 64
// bytes before End, which must lie at least 64 bytes after the start of the fill.
inline void FillAligned64(UINT8 *Cursor, UINT8 *End, const FillPattern &Pattern) {
  while (static_cast<UINTN>(End - Cursor) > 64) {
    Store(Cursor, Pattern.Block);
    Store(Cursor + 16, Pattern.Block);
    Store(Cursor + 32, Pattern.Block);
    Store(Cursor + 48, Pattern.Block);
    Cursor += 64;
  }
  Store(End - 64, Pattern.Block);
  Store(End - 48, Pattern.Block);
  Store(End - 32, Pattern.Block);
  Store(End - 16, Pattern.Block);
}

// Fills Length bytes at Buffer with Pattern, without the block-zeroing path. Always inline: a
// call would put the pattern in memory and save registers on the short paths.
[[gnu::always_inline]] inline void FillBytes(UINT8 *Buffer, UINTN Length, const FillPattern &Pattern) {
  if (Length <= 16) {
    if (Length >= 8) {
      Store<UINT64>(Buffer, Pattern.Word);
      Store<UINT64>(Buffer + Length - 8, Pattern.Word);
    } else if (Length >= 4) {
      Store<UINT32>(Buffer, static_cast<UINT32>(Pattern.Word));
      Store<UINT32>(Buffer + Length - 4, static_cast<UINT32>(Pattern.Word));
    } else if (Length != 0) {
      Buffer[0] = static_cast<UINT8>(Pattern.Word);
      if (Length >= 2) {
        Store<UINT16>(Buffer + Length - 2, static_cast<UINT16>(Pattern.Word));
      }
    }
    return;
  }
  if (Length <= 96) {
    Store(Buffer, Pattern.Block);
    Store(Buffer + Length - 16, Pattern.Block);
    if (Length > 32) {
      Store(Buffer + 16, Pattern.Block);
      Store(Buffer + Length - 32, Pattern.Block);
    }
    if (Length > 64) {
      Store(Buffer + 32, Pattern.Block);
      Store(Buffer + Length - 48, Pattern.Block);
    }
    return;
  }
  if (FillLong(Buffer, Length, Pattern.Word)) {
    return;
  }
  // Unaligned head, then 64 bytes per step from a 16-byte boundary, then the last 64 from the end.
  Store(Buffer, Pattern.Block);
  UINT8 *Cursor = reinterpret_cast<UINT8 *>((reinterpret_cast<UINTN>(Buffer) + 16) & ~UINTN(15));
  UINT8 *const End = Buffer + Length;
  FillAligned64(Cursor, End, Pattern);
}

}  // namespace MemLib
