// The machine's own screen and keyboard as the consoles of a boot: they give way to the devices the console
// variables name, and stay where the variables name none that connects.
#pragma once

#include <Uefi.h>

struct MACHINE_CONSOLES {
  EFI_HANDLE InHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *In;
  EFI_HANDLE OutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out;
  EFI_HANDLE ErrHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Err;
};

// Takes the machine's consoles out of the system table, so that connecting the console variables fills it.
VOID DetachMachineConsoles(MACHINE_CONSOLES *Machine);
// Puts the machine's consoles back wherever the console variables left the system table empty.
VOID RestoreMachineConsoles(const MACHINE_CONSOLES *Machine);
