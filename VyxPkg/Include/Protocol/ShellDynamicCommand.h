// EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL: a command that another image adds to the shell.
#pragma once

#include <Uefi.h>
#include <Protocol/Shell.h>

// An image offers a command by installing this record under the GUID below, and the shell finds it
// by CommandName. Handler then runs the command with the arguments and the shell's own protocol
// passed in, while GetHelp supplies the help text.
struct EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL;

using SHELL_COMMAND_HANDLER = SHELL_STATUS(EFIAPI *)(IN EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *This,
                                                     IN EFI_SYSTEM_TABLE *SystemTable,
                                                     IN EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters,
                                                     IN EFI_SHELL_PROTOCOL *Shell);
using SHELL_COMMAND_GETHELP = CHAR16 *(EFIAPI *)(IN EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *This, IN CONST CHAR8 *Language);

struct EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL {
  CONST CHAR16 *CommandName;
  SHELL_COMMAND_HANDLER Handler;
  // Returns writable text rather than a constant, as it is allocated for the caller to free.
  SHELL_COMMAND_GETHELP GetHelp;
};

inline constinit EFI_GUID gEfiShellDynamicCommandProtocolGuid = {
    0x3c7200e9, 0x005f, 0x4ea4, {0x87, 0xde, 0xa3, 0xdf, 0xac, 0x8a, 0x27, 0xc3}};
