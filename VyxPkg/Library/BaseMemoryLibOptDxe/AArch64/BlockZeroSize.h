// What DC ZVA clears on this processor. Alone in its file so that a test can stand in a processor
// that forbids the instruction, which user-mode emulation cannot.
#pragma once

#include <Uefi.h>

// The block size in bytes, or 0 when the processor forbids block zeroing.
UINTN InternalMemBlockZeroSize();
