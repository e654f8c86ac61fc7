// Building and walking a list as release images do it (no validation) against the same work with the whole list
// validated before every operation, as the debug build does: the walk is linear in one and quadratic in the other.
// scripts/bench-ratios prints the validated time over ours.
#include <Library/BaseLib.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

template <bool Validated>
void BuildAndWalk(benchmark::State &State) {
  std::vector<EFI_LIST_ENTRY> Nodes(static_cast<std::size_t>(State.range(0)));
  EFI_LIST_ENTRY Head;
  auto Check = [&Head] { benchmark::DoNotOptimize(!Validated || InternalBaseLibIsListValid(&Head)); };
  for (auto _ : State) {
    InitListHead(&Head);
    for (EFI_LIST_ENTRY &Node : Nodes) {
      Check();
      InsertEntryAtTail(&Head, &Node);
    }
    UINTN Count = 0;
    Check();
    for (EFI_LIST_ENTRY *Link = GetFirstNode(&Head); Link != &Head; Link = GetNextNode(&Head, Link)) {
      Check();
      ++Count;
    }
    benchmark::DoNotOptimize(Count);
  }
}

void BuildAndWalk_Ours(benchmark::State &State) {
  BuildAndWalk<false>(State);
}
void BuildAndWalk_Validated(benchmark::State &State) {
  BuildAndWalk<true>(State);
}

}  // namespace

BENCHMARK(BuildAndWalk_Ours)->Arg(300)->Arg(3000);
BENCHMARK(BuildAndWalk_Validated)->Arg(300)->Arg(3000);
