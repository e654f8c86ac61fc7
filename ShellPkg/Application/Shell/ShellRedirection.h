// Redirection of a command line's standard streams into files, shell variables or the NUL file, and back.
#pragma once

#include <Uefi.h>
#include <Protocol/ShellParameters.h>

// Set while standard input comes from an 8-bit file: the console over it then counts one byte per key.
extern BOOLEAN mStdInIsAscii;

// What a redirection replaced, for the restore.
struct SHELL_REDIRECTION_SAVE {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_HANDLE StandardErrorHandle;
  SHELL_FILE_HANDLE StdIn;
  SHELL_FILE_HANDLE StdOut;
  SHELL_FILE_HANDLE ParametersStdErr;
  // The command's own output targets while it runs, the first failure to write to one of them, and the
  // redirection of the line this one runs inside.
  SHELL_FILE_HANDLE Outputs[2];
  EFI_STATUS WriteStatus;
  SHELL_REDIRECTION_SAVE *Outer;
};

// Applies the operators of *CmdLine and cuts the line before the first of them. On failure the message is
// printed, everything is as it was and nothing needs undoing.
EFI_STATUS ShellApplyRedirection(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, IN OUT CHAR16 *CmdLine,
                                 OUT SHELL_REDIRECTION_SAVE *Saved);
// Answers the first failure to write the redirected output (closing it included), else EFI_SUCCESS.
EFI_STATUS ShellUndoRedirection(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *Parameters, IN SHELL_REDIRECTION_SAVE *Saved);
// Called for every failed write through the shell protocol: a redirected output that lost text is remembered.
VOID ShellNoteFailedWrite(IN SHELL_FILE_HANDLE Handle, IN EFI_STATUS Status);
// The target at Text, cut in place with a NUL; NULL when it is empty. A quoted target runs to the next quote.
CHAR16 *ShellRedirectTargetName(IN OUT CHAR16 *Text);
// As ShellRedirectTargetName, for a variable name that may be written between percent signs.
CHAR16 *ShellRedirectVariableName(IN OUT CHAR16 *Text);
