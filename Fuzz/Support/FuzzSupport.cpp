// Under the fuzzer an assertion is a finding: the run stops with it.
#include <Library/DebugLib.h>

#include <cstdlib>

extern "C" constinit const CHAR8 gVyxModuleName[] = "Fuzz";

extern "C" VOID EFIAPI DebugAssertionHalt() {
  std::abort();
}
