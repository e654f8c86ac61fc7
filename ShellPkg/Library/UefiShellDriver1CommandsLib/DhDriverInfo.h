// dh -d: how a handle sits in the driver model, as a controller and as a driver.
#pragma once

#include <Uefi.h>

// Prints the controller section when the handle has drivers, parents or children, then the driver section when
// it carries a driver binding.
VOID DhShowDriverInfo(IN EFI_HANDLE Handle, IN CONST CHAR8 *Language);
