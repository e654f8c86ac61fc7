// What an application leaves in the machine after it returns: pool blocks, events and handles that were not
// there when it started. An application that tears down completely leaves nothing.
#pragma once

#include <cstddef>
#include <string>

#include "Core/Machine.h"

namespace hostfw {

struct MachineCounts {
  std::size_t poolBlocks = 0;
  std::size_t events = 0;
  std::size_t handles = 0;
};

MachineCounts CountMachine(Machine &machine);
// Empty when after holds nothing more than before; otherwise what is left, for a report.
std::string Leftovers(const MachineCounts &before, const MachineCounts &after);

}  // namespace hostfw
