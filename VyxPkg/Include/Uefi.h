// Everything an image needs to speak to the firmware.
#pragma once

#include "Uefi/UefiBaseType.h"
#include "Uefi/UefiSpec.h"
