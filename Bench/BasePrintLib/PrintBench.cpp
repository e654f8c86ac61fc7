// UnicodeFormat and AsciiFormat of common formats against snprintf. scripts/bench-ratios prints
// snprintf's time over ours.
#include <Library/PrintLib.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const CHAR16 *const Name = u"FS0:\\EFI\\BOOT\\BOOTAA64.EFI";

void Format_Ours(benchmark::State &State) {
  CHAR16 Buffer[160];
  for (auto _ : State) {
    // The size goes to UnicodeFormat in bytes, 320 here, not in characters. The 26-character name
    // is padded to 30, so the text comes to 55 characters and is not cut short.
    benchmark::DoNotOptimize(UnicodeFormat(Buffer, sizeof(Buffer), u"%-30s %8d %08x %5a|", Name, 123456, 0xBEEF, "ok"));
  }
}
void Format_Snprintf(benchmark::State &State) {
  char Buffer[160];
  for (auto _ : State) {
    // glibc's %ls takes wchar_t text, so the same path is an L literal here, and %X matches the
    // capital hex digits of PrintLib's %x.
    benchmark::DoNotOptimize(std::snprintf(Buffer, sizeof(Buffer), "%-30ls %8d %08X %5s|",
                                           L"FS0:\\EFI\\BOOT\\BOOTAA64.EFI", 123456, 0xBEEF, "ok"));
  }
}
void AsciiFormat_Ours(benchmark::State &State) {
  CHAR8 Buffer[160];
  for (auto _ : State) {
    // The l makes %x read 64 bits, and the cast gives the variadic argument that width.
    benchmark::DoNotOptimize(AsciiFormat(Buffer, sizeof(Buffer), "%a(%d): %a %lx", "Shell/Main.cpp", 1234,
                                         "Buffer != NULL", UINT64(0xFFFF0000ABCD)));
  }
}
void AsciiFormat_Snprintf(benchmark::State &State) {
  char Buffer[160];
  for (auto _ : State) {
    benchmark::DoNotOptimize(std::snprintf(Buffer, sizeof(Buffer), "%s(%d): %s %lX", "Shell/Main.cpp", 1234,
                                           "Buffer != NULL", 0xFFFF0000ABCDUL));
  }
}

}  // namespace

BENCHMARK(Format_Ours);
BENCHMARK(Format_Snprintf);
BENCHMARK(AsciiFormat_Ours);
BENCHMARK(AsciiFormat_Snprintf);
