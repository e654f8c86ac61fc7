// Cutting command lines into parameters (blanks separate, double quotes group, '^' escapes), and the
// argument vector of a parameters protocol instance, replaced for a command and put back after it.
#pragma once

#include <Uefi.h>
#include <Protocol/ShellParameters.h>

// Copies the next parameter at *Walker into Parameter (ParameterSize bytes) and leaves *Walker at the
// blank after it. Nothing left: *Walker NULL, EFI_INVALID_PARAMETER; a quote without partner: *Walker NULL,
// EFI_NOT_FOUND; a parameter longer than the buffer: EFI_BUFFER_TOO_SMALL, *Walker unchanged.
EFI_STATUS ShellTakeParameter(IN OUT CONST CHAR16 **Walker, IN OUT CHAR16 *Parameter, IN UINTN ParameterSize,
                              IN BOOLEAN StripQuotes);
// Argv holds exactly Argc strings (no trailing NULL) in one pool block with the vector, freed as one by
// ShellFreeArguments; an empty line gives Argc 0 and Argv NULL.
EFI_STATUS ShellSplitCommandLine(IN CONST CHAR16 *CommandLine OPTIONAL, IN BOOLEAN StripQuotes, OUT CHAR16 ***Argv,
                                 OUT UINTN *Argc);
// The same parameters exactly as written, quotes and '^' escapes kept, so that a line built from them reads
// back as the same parameters.
EFI_STATUS ShellSplitLiterally(IN CONST CHAR16 *CommandLine OPTIONAL, OUT CHAR16 ***Argv, OUT UINTN *Argc);
EFI_STATUS ShellReplaceArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN CONST CHAR16 *CommandLine,
                                 IN BOOLEAN StripQuotes, OUT CHAR16 ***OldArgv, OUT UINTN *OldArgc);
VOID ShellPutBackArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN OUT CHAR16 ***OldArgv,
                           IN OUT UINTN *OldArgc);
// A split vector with its first argument replaced by First (or First alone when it was empty), as a new
// block; the old one is freed. Without memory the vector stays as it was.
EFI_STATUS ShellReplaceFirstArgument(IN OUT CHAR16 ***Argv, IN OUT UINTN *Argc, IN CONST CHAR16 *First);
// Frees a vector that a split made, its strings with it.
VOID ShellFreeArguments(IN CHAR16 **Argv OPTIONAL);
// The first character of Set in Text that no '^' escapes; NULL when there is none.
CONST CHAR16 *ShellFindFirstOf(IN CONST CHAR16 *Text, IN CONST CHAR16 *Set);
// Removes blanks and tabs at both ends, moving the text to the start of its buffer.
EFI_STATUS ShellTrimBlanks(IN OUT CHAR16 **Text);
