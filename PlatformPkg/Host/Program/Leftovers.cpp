/*
 * Takes a count of a machine's pool blocks, events and handles, and words the growth between two
 * such counts as a short list.
 */
#include "Leftovers.h"

namespace hostfw {
namespace {

// The comparison also guards the unsigned subtraction: a count that fell adds nothing instead of
// wrapping round. Growth of 3 and 1 reads "3 pool blocks, 1 handles".
void Add(std::string &text, std::size_t before, std::size_t after, const char *what) {
  if (after > before) {
    text += (text.empty() ? "" : ", ") + std::to_string(after - before) + " " + what;
  }
}

}  // namespace

MachineCounts CountMachine(Machine &machine) {
  MachineCounts counts;
  // The size a handle buffer would need counts the handles without allocating (which --fail-alloc counts).
  UINTN size = 0;
  if (machine.BootServices()->LocateHandle(AllHandles, nullptr, nullptr, &size, nullptr) == EFI_BUFFER_TOO_SMALL) {
    counts.handles = size / sizeof(EFI_HANDLE);
  }
  counts.poolBlocks = machine.GetMemory().PoolBlocks();
  counts.events = machine.GetEvents().Count();
  return counts;
}

std::string Leftovers(const MachineCounts &before, const MachineCounts &after) {
  std::string text;
  Add(text, before.poolBlocks, after.poolBlocks, "pool blocks");
  Add(text, before.events, after.events, "events");
  Add(text, before.handles, after.handles, "handles");
  return text;
}

}  // namespace hostfw
