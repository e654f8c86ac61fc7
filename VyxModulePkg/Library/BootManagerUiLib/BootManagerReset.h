// A reset the form browser holds pending: the user is told and the machine resets once ENTER is pressed.
#pragma once

#include <Uefi.h>

// Returns only when the browser needs no reset.
VOID ResetIfTheBrowserNeedsIt();
