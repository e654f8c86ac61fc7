// Facts read from a PE/COFF or TE image already in memory.
#pragma once

#include <Uefi.h>

// The CodeView debug file name recorded in the image, or NULL.
CHAR8 *EFIAPI PeCoffGetPdbFileName(IN VOID *Pe32Data);
