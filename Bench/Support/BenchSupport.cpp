// A benchmark that asserts is broken: it stops there.
#include <Library/DebugLib.h>

#include <cstdlib>

extern "C" constinit const CHAR8 gVyxModuleName[] = "Bench";

extern "C" VOID EFIAPI DebugAssertionHalt() {
  std::abort();
}
