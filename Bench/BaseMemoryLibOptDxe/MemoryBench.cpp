// CopyMem, SetMem, ZeroMem and CompareMem against glibc's memcpy, memset and memcmp, in the same
// run and on the same buffers, over sizes from 1 byte to 64 MiB and over how far apart source and
// destination lie. scripts/bench-ratios prints glibc's time over ours, the worst over the skews.
#include <Library/BaseMemoryLib.h>

#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t Largest = std::size_t(64) << 20;
constexpr std::size_t Room = Largest + 2 * 4096;

// Page-aligned regions, made once, all with the same contents.
UINT8 *Region(int Fill) {
  void *Address = mmap(nullptr, Room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Address == MAP_FAILED) {
    std::abort();
  }
  std::memset(Address, Fill, Room);
  return static_cast<UINT8 *>(Address);
}

UINT8 *SourceRegion() {
  static UINT8 *const Address = Region(0x5A);
  return Address;
}

UINT8 *DestinationRegion() {
  static UINT8 *const Address = Region(0x5A);
  return Address;
}

// Compares read a region nothing writes: the fills leave the destination region unequal to the
// source, and a compare would stop at its first byte.
UINT8 *CompareRegion() {
  static UINT8 *const Address = Region(0x5A);
  return Address;
}

// Both buffers start 16 bytes past a page, as two heap blocks do; the destination then lies Skew
// bytes further, so Skew 0 is "a multiple of 4 KiB apart", 1 to 63 the distances at which the
// processor's string copy is slowest, 2048 half a page apart and 4080 just below the source.
template <typename Run>
void Measure(benchmark::State &State, Run &&Once, UINT8 *(*DestinationOf)() = DestinationRegion) {
  const auto Size = static_cast<std::size_t>(State.range(0));
  const auto Skew = static_cast<std::size_t>(State.range(1));
  const UINT8 *Source = SourceRegion() + 16;
  UINT8 *Destination = DestinationOf() + 16 + Skew;
  for (auto _ : State) {
    Once(Destination, Source, Size);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * State.range(0));
}

void CopyMem_Ours(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *S, std::size_t N) { CopyMem(D, S, N); });
}
void CopyMem_Glibc(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *S, std::size_t N) { std::memcpy(D, S, N); });
}
void SetMem_Ours(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *, std::size_t N) { SetMem(D, N, 0x5A); });
}
void SetMem_Glibc(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *, std::size_t N) { std::memset(D, 0x5A, N); });
}
void ZeroMem_Ours(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *, std::size_t N) { ZeroMem(D, N); });
}
void ZeroMem_Glibc(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *, std::size_t N) { std::memset(D, 0, N); });
}
void CompareMem_Ours(benchmark::State &State) {
  Measure(
      State, [](UINT8 *D, const UINT8 *S, std::size_t N) { benchmark::DoNotOptimize(CompareMem(D, S, N)); },
      CompareRegion);
}
void CompareMem_Glibc(benchmark::State &State) {
  Measure(
      State, [](UINT8 *D, const UINT8 *S, std::size_t N) { benchmark::DoNotOptimize(std::memcmp(D, S, N)); },
      CompareRegion);
}

void SizesAndSkews(benchmark::internal::Benchmark *Benchmark) {
  Benchmark->ArgNames({"size", "worst_skew"})->MinTime(0.02);
  for (const std::int64_t Size : {1, 16, 256, 1 << 10, 4 << 10, 64 << 10, 1 << 20, 16 << 20, 64 << 20}) {
    for (const std::int64_t Skew : {0, 1, 16, 63, 2048, 4080}) {
      Benchmark->Args({Size, Skew});
    }
  }
}

}  // namespace

BENCHMARK(CopyMem_Ours)->Apply(SizesAndSkews);
BENCHMARK(CopyMem_Glibc)->Apply(SizesAndSkews);
BENCHMARK(SetMem_Ours)->Apply(SizesAndSkews);
BENCHMARK(SetMem_Glibc)->Apply(SizesAndSkews);
BENCHMARK(ZeroMem_Ours)->Apply(SizesAndSkews);
BENCHMARK(ZeroMem_Glibc)->Apply(SizesAndSkews);
BENCHMARK(CompareMem_Ours)->Apply(SizesAndSkews);
BENCHMARK(CompareMem_Glibc)->Apply(SizesAndSkews);
