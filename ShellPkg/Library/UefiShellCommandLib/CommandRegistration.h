// The registered commands as the library's own state sees them.
#pragma once

#include <Library/ShellCommandLib.h>

// Frees every registered command, and forgets the ones found.
VOID ShellCommandFreeRegistrations();
