// The main loop and the one road by which every command line runs.
#pragma once

#include <Uefi.h>

enum SHELL_COMMAND_TYPE : UINT32 {
  ShellCommandInternal = 0,
  ShellCommandScript = 1,
  ShellCommandFile = 2,
  ShellCommandMapping = 3,
  ShellCommandUnknown = 4,
};

EFI_STATUS ShellRunCommandLine(IN CONST CHAR16 *CmdLine, OUT UINT64 *ExitStatus OPTIONAL);
SHELL_COMMAND_TYPE ShellClassifyCommand(IN CONST CHAR16 *FirstWord);
BOOLEAN ShellIsScriptFlowCommand(IN CONST CHAR16 *FirstWord);
// lasterror and debuglasterror as "0x%Lx" of Value.
EFI_STATUS ShellStoreLastError(IN UINT64 Value);
// The prompt at column 0 of the cursor row, with the current directory when there is one.
VOID ShellPrintPrompt();
// Removes each '^' that stands before a '#'.
VOID ShellDropCommentEscapes(IN OUT CHAR16 *Line);
// Prompts, reads and runs lines until an exit is requested or standard input can never give a line.
EFI_STATUS ShellMainLoop();
