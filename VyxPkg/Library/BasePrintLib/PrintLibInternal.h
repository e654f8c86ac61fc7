// What the engine and its entry points share.
#pragma once

#include <Library/PrintLib.h>

// The name of a status with an entry in the table, or NULL.
const CHAR8 *InternalPrintLibStatusName(EFI_STATUS Status);
