// CopyMem, SetMem, ZeroMem and CompareMem against glibc's memcpy, memset and memcmp, in the same
// run and on the same buffers. scripts/bench-ratios prints glibc's time over ours.
#include <Library/BaseMemoryLib.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

template <typename Run>
void Measure(benchmark::State &State, Run &&Once) {
  const auto Size = static_cast<std::size_t>(State.range(0));
  // Equal contents, so a compare runs over the whole length.
  std::vector<UINT8> Source(Size, 0x5A);
  std::vector<UINT8> Destination(Size, 0x5A);
  for (auto _ : State) {
    Once(Destination.data(), Source.data(), Size);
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
  Measure(State, [](UINT8 *D, const UINT8 *S, std::size_t N) { benchmark::DoNotOptimize(CompareMem(D, S, N)); });
}
void CompareMem_Glibc(benchmark::State &State) {
  Measure(State, [](UINT8 *D, const UINT8 *S, std::size_t N) { benchmark::DoNotOptimize(std::memcmp(D, S, N)); });
}

}  // namespace

// 64 B, 4 KiB, 1 MiB, 64 MiB.
#define VYX_MEMORY_BENCHMARK(Function) BENCHMARK(Function)->Arg(64)->Arg(4 << 10)->Arg(1 << 20)->Arg(64 << 20)
VYX_MEMORY_BENCHMARK(CopyMem_Ours);
VYX_MEMORY_BENCHMARK(CopyMem_Glibc);
VYX_MEMORY_BENCHMARK(SetMem_Ours);
VYX_MEMORY_BENCHMARK(SetMem_Glibc);
VYX_MEMORY_BENCHMARK(ZeroMem_Ours);
VYX_MEMORY_BENCHMARK(ZeroMem_Glibc);
VYX_MEMORY_BENCHMARK(CompareMem_Ours);
VYX_MEMORY_BENCHMARK(CompareMem_Glibc);
