// How a run of the machine ends other than by its image returning: these are thrown through image frames
// (built with unwind tables) up to whoever runs the machine.
#pragma once

#include <Uefi.h>

#include <string>

namespace hostfw {

// InputEnded: the key script ran out and the console stayed idle, so nothing more can happen.
enum class RunEndKind { Reset, Watchdog, Assertion, InputEnded };

struct RunEnded {
  RunEndKind kind;
  EFI_RESET_TYPE resetType = EfiResetCold;  // for a reset
  EFI_STATUS status = EFI_SUCCESS;          // the reset status, or the watchdog code
  std::string detail;                       // the reset data's text, the watchdog data, the assertion report
};

}  // namespace hostfw
