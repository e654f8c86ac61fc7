// The differential memory checks as a plain program, for builds of the routines that the unit test
// cannot link: AArch64 under user-mode emulation, X64 as the firmware build compiles it.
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
