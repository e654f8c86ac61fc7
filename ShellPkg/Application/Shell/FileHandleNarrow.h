// UCS-2 text as 8-bit characters, each the low byte of its character, for the shell's 8-bit files.
#pragma once

#include <Uefi.h>

// Writes Characters bytes to Out (NUL characters become zero bytes) and a zero byte after them.
VOID ShellNarrowText(IN CONST CHAR16 *Text, IN UINTN Characters, OUT CHAR8 *Out);
