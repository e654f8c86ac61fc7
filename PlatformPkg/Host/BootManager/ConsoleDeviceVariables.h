// The console devices of the machine, as the boot menu's console pages list them.
#pragma once

#include <Uefi.h>

// ConInDev, ConOutDev and ErrOutDev (volatile) from the device paths of every text input and output device.
VOID PublishConsoleDevices();
