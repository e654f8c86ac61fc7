// The HII services a real firmware lacks or cannot carry for our images.
#pragma once

#include <Uefi.h>

// Keeps the firmware's HII database and string protocols when its database holds form packages and
// exports them, adding only configuration routing over it where there is none. A database that cannot
// is replaced, with the string and routing protocols that share its package lists, by ours, unless it
// already holds lists that would be lost (EFI_ACCESS_DENIED).
EFI_STATUS ComplementHiiServices(IN EFI_SYSTEM_TABLE *SystemTable);
