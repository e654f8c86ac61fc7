// The one access per call that each IoLib variant provides: Width is 1, 2, 4 or 8 bytes.
#pragma once

#include <Uefi.h>

UINT64 InternalIoLibRead(UINTN Address, UINTN Width);
VOID InternalIoLibWrite(UINTN Address, UINTN Width, UINT64 Value);
