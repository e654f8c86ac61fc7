// The firmware writes files on the volumes we serve with its own FAT code (its variables file whenever a
// variable is set, capsules it is handed): the runtime services that can do so are wrapped, and each call
// through them moves a count our file system reads its tables again after.
#pragma once

#include <Uefi.h>

// Wraps the services until boot services end (their code goes with this image then).
EFI_STATUS OutsideWritesWatch();
// The count; without the wrappers it moves at every look, so that nothing is kept between operations.
UINT64 OutsideWritesCount();
