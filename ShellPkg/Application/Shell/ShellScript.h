// Running a script file: its lines read into a record on the script stack and run one by one.
#pragma once

#include <Uefi.h>
#include <Protocol/ShellParameters.h>

// CmdLine is the line that named the script, its name first; its words become %0 to %9. EFI_SUCCESS once the
// lines have run, whatever their results; an error when the arguments or the file cannot be had.
EFI_STATUS ShellExecuteScript(IN CONST CHAR16 *ScriptPath, IN CONST CHAR16 *CmdLine,
                              IN EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters);
