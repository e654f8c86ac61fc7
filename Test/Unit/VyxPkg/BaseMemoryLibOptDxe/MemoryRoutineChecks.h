// Differential checks of the processor memory routines against plain reference loops, over
// lengths 0 to 4096, source and destination alignments and overlap in both directions. Buffers
// sit against PROT_NONE guard pages (so a read or write one byte outside a range faults) and
// between canary bytes (so a stray write inside the page is seen). Shared by the unit test and
// by the AArch64 run under user-mode emulation, which has no test framework.
#pragma once

#include <Library/BaseMemoryLib.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace MemoryChecks {

constexpr UINTN MaxLength = 4096;
constexpr UINTN MaxAlignment = 64;
constexpr UINT8 Canary = 0xC5;

// Pages with an inaccessible page before and after.
class GuardedRegion {
 public:
  explicit GuardedRegion(UINTN Size) {
    Page = static_cast<UINTN>(sysconf(_SC_PAGESIZE));
    Usable = (Size + Page - 1) / Page * Page;
    Base = static_cast<UINT8 *>(
        mmap(nullptr, Usable + 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(Base, Page, PROT_NONE);
    mprotect(Base + Page + Usable, Page, PROT_NONE);
  }
  ~GuardedRegion() { munmap(Base, Usable + 2 * Page); }
  GuardedRegion(const GuardedRegion &) = delete;
  GuardedRegion &operator=(const GuardedRegion &) = delete;

  UINT8 *First() const { return Base + Page; }
  UINT8 *End() const { return Base + Page + Usable; }
  UINTN Size() const { return Usable; }

 private:
  UINT8 *Base;
  UINTN Page;
  UINTN Usable;
};

struct Failures {
  std::vector<std::string> List;
  void Add(const char *What, UINTN Length, UINTN A, UINTN B) {
    if (List.size() < 20) {
      char Text[160];
      std::snprintf(Text, sizeof(Text), "%s: length %zu, offsets %zu/%zu", What, static_cast<size_t>(Length),
                    static_cast<size_t>(A), static_cast<size_t>(B));
      List.emplace_back(Text);
    }
  }
};

inline void Pattern(UINT8 *Buffer, UINTN Length, UINT32 Seed) {
  for (UINTN Index = 0; Index < Length; Index++) {
    Buffer[Index] = static_cast<UINT8>((Index * 131 + Seed * 7 + (Index >> 8)) ^ (Seed >> 3));
  }
}

// One copy of Length bytes between Source and Destination (which may overlap inside Region),
// compared with memmove on a snapshot of the region.
inline bool CopyMatches(GuardedRegion &Region, UINT8 *Destination, const UINT8 *Source, UINTN Length) {
  std::vector<UINT8> Expected(Region.First(), Region.End());
  const bool Shared = Source >= Region.First() && Source < Region.End();
  const UINT8 *From = Shared ? Expected.data() + (Source - Region.First()) : Source;
  std::memmove(Expected.data() + (Destination - Region.First()), From, Length);
  InternalMemCopyMem(Destination, Source, Length);
  return std::memcmp(Expected.data(), Region.First(), Region.Size()) == 0;
}

inline void CheckCopy(Failures &Out) {
  GuardedRegion Source(MaxLength + MaxAlignment);
  GuardedRegion Destination(MaxLength + 2 * MaxAlignment);
  GuardedRegion Shared(2 * MaxLength + 2 * MaxAlignment);
  std::mt19937 Random(1);
  for (UINTN Length = 0; Length <= MaxLength; Length++) {
    // Against the guards: source ending at one, destination starting after one, and the reverse.
    Pattern(Source.First(), Source.Size(), static_cast<UINT32>(Length));
    std::memset(Destination.First(), Canary, Destination.Size());
    if (!CopyMatches(Destination, Destination.First(), Source.End() - Length, Length)) {
      Out.Add("copy to a guarded start", Length, 0, 0);
    }
    if (!CopyMatches(Destination, Destination.End() - Length, Source.First(), Length)) {
      Out.Add("copy to a guarded end", Length, 0, 0);
    }
    // Random alignments, apart and overlapping by up to the length in either direction.
    for (int Round = 0; Round < 4; Round++) {
      const UINTN From = Random() % MaxAlignment;
      const UINTN To = Random() % MaxAlignment;
      std::memset(Destination.First(), Canary, Destination.Size());
      if (!CopyMatches(Destination, Destination.First() + To, Source.First() + From, Length)) {
        Out.Add("aligned copy", Length, From, To);
      }
      const UINTN Shift = Length == 0 ? 0 : 1 + Random() % Length;
      const UINTN Low = Random() % MaxAlignment;
      Pattern(Shared.First(), Shared.Size(), static_cast<UINT32>(Length + Round));
      UINT8 *Base = Shared.First() + Low;
      if (!CopyMatches(Shared, Base + Shift, Base, Length)) {
        Out.Add("overlapping copy upwards", Length, Low, Shift);
      }
      if (!CopyMatches(Shared, Base, Base + Shift, Length)) {
        Out.Add("overlapping copy downwards", Length, Low, Shift);
      }
    }
  }
}

// Fills at Offset in Region, with every byte outside the range left as it was.
template <typename Fill>
inline bool FillMatches(GuardedRegion &Region, UINT8 *Start, UINTN Length, UINT8 Expected, Fill &&Run) {
  std::memset(Region.First(), Canary, Region.Size());
  Run(Start, Length);
  for (UINT8 *Cursor = Region.First(); Cursor < Region.End(); Cursor++) {
    const bool Inside = Cursor >= Start && Cursor < Start + Length;
    if (*Cursor != (Inside ? Expected : Canary)) {
      return false;
    }
  }
  return true;
}

inline void CheckFills(Failures &Out) {
  GuardedRegion Region(MaxLength + MaxAlignment);
  const auto SetBytes = [](UINT8 *Start, UINTN Length) { InternalMemSetMem(Start, Length, 0x5A); };
  const auto ZeroBytes = [](UINT8 *Start, UINTN Length) { InternalMemZeroMem(Start, Length); };
  for (UINTN Length = 0; Length <= MaxLength; Length++) {
    const UINTN Offsets[] = {0, 1, 7, 15, 17, Length % MaxAlignment};
    for (const UINTN Offset : Offsets) {
      if (!FillMatches(Region, Region.First() + Offset, Length, 0x5A, SetBytes)) {
        Out.Add("fill", Length, Offset, 0);
      }
      if (!FillMatches(Region, Region.First() + Offset, Length, 0, ZeroBytes)) {
        Out.Add("zero", Length, Offset, 0);
      }
    }
    if (!FillMatches(Region, Region.End() - Length, Length, 0, ZeroBytes)) {
      Out.Add("zero to a guarded end", Length, 0, 0);
    }
    if (!FillMatches(Region, Region.End() - Length, Length, 0x5A, SetBytes)) {
      Out.Add("fill to a guarded end", Length, 0, 0);
    }
  }
  // 16-bit items keep their byte order at every even offset and count.
  for (UINTN Count = 0; Count <= MaxLength / 2; Count++) {
    UINT8 *Start = Region.End() - 2 * Count;
    std::memset(Region.First(), Canary, Region.Size());
    InternalMemSetMem16(Start, Count, 0xA1B2);
    for (UINTN Index = 0; Index < Count; Index++) {
      if (Start[2 * Index] != 0xB2 || Start[2 * Index + 1] != 0xA1) {
        Out.Add("16-bit fill", Count, Index, 0);
        break;
      }
    }
    if (Count < MaxLength / 2 && *(Start - 1) != Canary) {
      Out.Add("16-bit fill before its start", Count, 0, 0);
    }
  }
}

// Ranges longer than the caches, where a routine may change its method (copies from 16 MiB, fills
// from 32 MiB): copies apart and overlapping either way at odd offsets, and fills, each checked
// whole and with its neighbours.
inline void CheckLongRanges(Failures &Out) {
  constexpr UINTN LongLength = (UINTN(33) << 20) + 77;
  GuardedRegion Source(LongLength + MaxAlignment);
  GuardedRegion Shared(2 * LongLength);
  Pattern(Source.First(), Source.Size(), 3);
  for (const UINTN Shift : {UINTN(1), UINTN(67), UINTN(4101)}) {
    UINT8 *Low = Shared.First() + 5;
    std::memset(Shared.First(), Canary, Shared.Size());
    if (!CopyMatches(Shared, Shared.End() - LongLength, Source.End() - LongLength, LongLength)) {
      Out.Add("long copy to a guarded end", LongLength, 0, Shift);
    }
    Pattern(Shared.First(), Shared.Size(), static_cast<UINT32>(Shift));
    if (!CopyMatches(Shared, Low, Low + Shift, LongLength)) {
      Out.Add("long overlapping copy downwards", LongLength, 5, Shift);
    }
    if (!CopyMatches(Shared, Low + Shift, Low, LongLength)) {
      Out.Add("long overlapping copy upwards", LongLength, 5, Shift);
    }
    const auto SetBytes = [](UINT8 *Start, UINTN Length) { InternalMemSetMem(Start, Length, 0x5A); };
    const auto ZeroBytes = [](UINT8 *Start, UINTN Length) { InternalMemZeroMem(Start, Length); };
    if (!FillMatches(Shared, Low + Shift, LongLength, 0x5A, SetBytes) ||
        !FillMatches(Shared, Low + Shift, LongLength, 0, ZeroBytes)) {
      Out.Add("long fill", LongLength, 5, Shift);
    }
  }
}

inline INTN ReferenceCompare(const UINT8 *Left, const UINT8 *Right, UINTN Length) {
  for (UINTN Index = 0; Index < Length; Index++) {
    if (Left[Index] != Right[Index]) {
      return static_cast<INTN>(Left[Index]) - Right[Index];
    }
  }
  return 0;
}

inline void CheckCompare(Failures &Out) {
  GuardedRegion Left(MaxLength + MaxAlignment);
  GuardedRegion Right(MaxLength + MaxAlignment);
  std::mt19937 Random(2);
  for (UINTN Length = 0; Length <= MaxLength; Length++) {
    for (int Round = 0; Round < 4; Round++) {
      // Round 0 and 1: against the guards; then random alignments, the same modulo 8 or not.
      const UINTN A = Round < 2 ? 0 : Random() % MaxAlignment;
      const UINTN B = Round == 2 ? A : Random() % MaxAlignment;
      const UINT8 *First = Round == 0 ? Left.End() - Length : Left.First() + A;
      const UINT8 *Second = Round == 1 ? Right.End() - Length : Right.First() + B;
      std::memset(Left.First(), 0x33, Left.Size());
      std::memset(Right.First(), 0x33, Right.Size());
      if (InternalMemCompareMem(First, Second, Length) != 0) {
        Out.Add("compare of equal ranges", Length, A, B);
      }
      if (Length == 0) {
        continue;
      }
      const UINTN Where = Random() % Length;
      const_cast<UINT8 *>(First)[Where] = static_cast<UINT8>(Random());
      if (Random() % 2 == 0 && Where + 1 < Length) {
        const_cast<UINT8 *>(Second)[Where + 1 + Random() % (Length - Where - 1)] = 0xFF;
      }
      if (InternalMemCompareMem(First, Second, Length) != ReferenceCompare(First, Second, Length)) {
        Out.Add("compare", Length, A, B);
      }
    }
  }
}

inline std::vector<std::string> RunAll() {
  Failures Out;
  CheckCopy(Out);
  CheckFills(Out);
  CheckLongRanges(Out);
  CheckCompare(Out);
  return Out.List;
}

}  // namespace MemoryChecks
