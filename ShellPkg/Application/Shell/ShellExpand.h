// Command-line expansion before a line is classified: the alias of the first word, %name% variables, the
// loop variables of the running script, and "-?" as a help request.
#pragma once

#include <Uefi.h>

// *CmdLine is a pool string that is replaced by the expanded one. On EFI_OUT_OF_RESOURCES it is freed and
// *CmdLine is NULL.
EFI_STATUS ShellExpandCommandLine(IN OUT CHAR16 **CmdLine);
