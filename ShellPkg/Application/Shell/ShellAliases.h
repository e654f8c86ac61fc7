// Aliases live in UEFI variables under the shell's alias GUID, one per alias, named in lower case.
#pragma once

#include <Uefi.h>

// Sets Alias to Command (NULL Command deletes it) without the protocol's checks; start-up writes the built-in
// aliases with it.
EFI_STATUS ShellWriteAlias(IN CONST CHAR16 *Alias, IN CONST CHAR16 *Command OPTIONAL, IN BOOLEAN Volatile);
// Every built-in alias, as a volatile alias.
VOID ShellSetDefaultAliases();

CONST CHAR16 *EFIAPI ShellGetAlias(IN CONST CHAR16 *Alias OPTIONAL, OUT BOOLEAN *Volatile OPTIONAL);
EFI_STATUS EFIAPI ShellSetAlias(IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias OPTIONAL, IN BOOLEAN Replace,
                                IN BOOLEAN Volatile);

// Puts Buffer, a pool buffer, on the list freed after the current command line and returns it; frees it and
// gives NULL when that cannot be done.
CONST CHAR16 *ShellHandOut(CHAR16 *Buffer);
