// The encoder against zlib's deflate at level 6 (what gzip -6 runs) on the round-trip corpus's kinds of
// data; "size" is the output over the input, for each side.
#include <Compress.h>
#include <Library/UefiBootServicesTableLib.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "CompressCorpus.h"

namespace {

EFI_STATUS EFIAPI HeapAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  *Buffer = std::malloc(Size);
  return *Buffer != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EFI_STATUS EFIAPI HeapFreePool(VOID *Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

// The encoder needs only pool from the firmware.
EFI_BOOT_SERVICES *PoolOnlyBootServices() {
  static EFI_BOOT_SERVICES Services = [] {
    EFI_BOOT_SERVICES Table{};
    Table.AllocatePool = HeapAllocatePool;
    Table.FreePool = HeapFreePool;
    return Table;
  }();
  return &Services;
}

const std::vector<std::uint8_t> &Input(std::int64_t Kind) {
  static const std::vector<std::uint8_t> Inputs[] = {CorpusText(1 << 22), CorpusBinary(1 << 22),
                                                     CorpusRandom(1 << 22, 1), std::vector<std::uint8_t>(1 << 22)};
  return Inputs[Kind];
}

void Report(benchmark::State &State, std::size_t InputSize, std::size_t OutputSize) {
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * InputSize));
  State.counters["size"] = static_cast<double>(OutputSize) / static_cast<double>(InputSize);
}

void Compress_Ours(benchmark::State &State) {
  gBS = PoolOnlyBootServices();
  const std::vector<std::uint8_t> &Data = Input(State.range(0));
  std::vector<std::uint8_t> Out(Data.size() + Data.size() / 4 + 64);
  UINT64 Size = 0;
  for (auto _ : State) {
    Size = Out.size();
    if (CompressBuffer(Data.data(), Data.size(), Out.data(), &Size) != EFI_SUCCESS) {
      State.SkipWithError("CompressBuffer failed");
      break;
    }
    benchmark::DoNotOptimize(Out.data());
  }
  Report(State, Data.size(), Size);
}

void Compress_Gzip6(benchmark::State &State) {
  const std::vector<std::uint8_t> &Data = Input(State.range(0));
  std::vector<std::uint8_t> Out(compressBound(Data.size()));
  uLongf Size = 0;
  for (auto _ : State) {
    Size = Out.size();
    if (compress2(Out.data(), &Size, Data.data(), Data.size(), 6) != Z_OK) {
      State.SkipWithError("compress2 failed");
      break;
    }
    benchmark::DoNotOptimize(Out.data());
  }
  Report(State, Data.size(), Size);
}

}  // namespace

// 4 MiB of text, of a program, of random bytes and of zeros.
BENCHMARK(Compress_Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(Compress_Gzip6)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
