// The differential memory checks as a plain program, for the AArch64 routines under user-mode
// emulation, where no test framework is built.
#include <cstdio>

#include "MemoryRoutineChecks.h"

int main() {
  const std::vector<std::string> Failures = MemoryChecks::RunAll();
  for (const std::string &Failure : Failures) {
    std::printf("%s\n", Failure.c_str());
  }
  std::printf("%zu failures\n", Failures.size());
  return Failures.empty() ? 0 : 1;
}
