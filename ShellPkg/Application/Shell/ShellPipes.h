// Pipes: each stage before a '|' runs into a memory file that the rest of the line then reads.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/ShellParameters.h>

// One per running pipe, newest first on ShellInfoObject.SplitList.
struct SPLIT_LIST {
  EFI_LIST_ENTRY Link;
  // Where the running stage writes: the memory file while the left stage runs, NULL afterwards.
  SHELL_FILE_HANDLE SplitStdOut;
  // Where the running stage reads: the pipe's own input while the left stage runs, then the memory file.
  SHELL_FILE_HANDLE SplitStdIn;
};

// The record of the innermost running pipe, NULL outside every pipe.
SPLIT_LIST *ShellRunningPipe();
// Runs a line holding a '|'. StdOut must be NULL: a pipe whose whole output already goes into a pipe is
// refused with EFI_UNSUPPORTED.
EFI_STATUS ShellRunPipe(IN CONST CHAR16 *CmdLine, IN SHELL_FILE_HANDLE StdIn OPTIONAL,
                        IN SHELL_FILE_HANDLE StdOut OPTIONAL);
// The first word of the first stage, before a '|', that names no command (in pool), or NULL when every
// such stage names one; the last stage is classified when it runs. EFI_OUT_OF_RESOURCES without memory.
EFI_STATUS ShellFindUnknownPipeStage(IN CONST CHAR16 *CmdLine, OUT CHAR16 **UnknownWord);
