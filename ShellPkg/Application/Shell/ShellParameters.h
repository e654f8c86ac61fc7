// Cutting command lines into parameters, and the argument vector of the shell's parameters protocol.
#pragma once

#include <Uefi.h>
#include <Protocol/ShellParameters.h>

EFI_STATUS ShellTakeParameter(IN OUT CONST CHAR16 **Walker, IN OUT CHAR16 *Parameter, IN UINTN ParameterSize,
                              IN BOOLEAN StripQuotes);
EFI_STATUS ShellSplitCommandLine(IN CONST CHAR16 *CommandLine OPTIONAL, IN BOOLEAN StripQuotes, OUT CHAR16 ***Argv,
                                 OUT UINTN *Argc);
// The same parameters exactly as written, quotes and '^' escapes kept, so that a line built from them reads
// back as the same parameters.
EFI_STATUS ShellSplitLiterally(IN CONST CHAR16 *CommandLine OPTIONAL, OUT CHAR16 ***Argv, OUT UINTN *Argc);
EFI_STATUS ShellReplaceArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN CONST CHAR16 *CommandLine,
                                 IN BOOLEAN StripQuotes, OUT CHAR16 ***OldArgv, OUT UINTN *OldArgc);
VOID ShellPutBackArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN OUT CHAR16 ***OldArgv,
                           IN OUT UINTN *OldArgc);
// Frees an argument vector of Argc pool strings and the array itself.
VOID ShellFreeArguments(IN CHAR16 **Argv, IN UINTN Argc);
// The first character of Set in Text that no '^' escapes; NULL when there is none.
CONST CHAR16 *ShellFindFirstOf(IN CONST CHAR16 *Text, IN CONST CHAR16 *Set);
// Removes blanks and tabs at both ends, moving the text left; the text itself is kept.
EFI_STATUS ShellTrimBlanks(IN OUT CHAR16 **Text);
