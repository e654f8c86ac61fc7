// The halt of an assertion in the base library as linked into hostfw's own process, by the services it
// carries: the run ends as on an image's assertion. The report has gone to the debug port first; when
// that port is the machine's, its report has already ended the run, and this is not reached.
#include <Library/DebugLib.h>

#include "Core/Machine.h"

extern "C" VOID EFIAPI DebugAssertionHalt() {
  hostfw::Machine::Current().Fault("an assertion in a service linked into the host firmware");
}
