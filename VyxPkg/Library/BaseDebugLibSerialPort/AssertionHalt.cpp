// The halt after an assertion report. It is alone in its file so that a unit test can link its own.
#include <Library/DebugLib.h>

extern "C" VOID EFIAPI DebugAssertionHalt() {
  // Only an attached debugger writes the flag, to let the failing code go on.
  volatile BOOLEAN Released = FALSE;
  while (Released == FALSE) {
  }
}
