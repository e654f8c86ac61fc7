// One hostfw run: boots the machine, starts the drivers and the image, and turns how the run ended into the
// exit status (and boots again after a reset, as often as the command line allows).
#pragma once

#include "CommandLine.h"

namespace hostfw {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitStatus = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitAssertion = 3;
inline constexpr int kExitReset = 4;
inline constexpr int kExitWatchdog = 5;
inline constexpr int kExitInputEnded = 6;
inline constexpr int kExitLeaks = 7;

int Boot(const CommandLine &line);

}  // namespace hostfw
