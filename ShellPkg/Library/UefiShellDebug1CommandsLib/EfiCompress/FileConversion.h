// What eficompress and efidecompress share: two file arguments, the input found along the path, no
// directories, whole-file reads and writes.
#pragma once

#include <Protocol/SimpleFileSystem.h>

#include "UefiShellDebug1CommandsLib.h"

// The frame of a command that turns one file into another: Run (input's full name, output name) gets
// called once the arguments are checked.
SHELL_STATUS Debug1ConvertFile(IN CONST CHAR16 *Command,
                               SHELL_STATUS (*Run)(CONST CHAR16 *Command, CONST CHAR16 *Input,
                                                   CONST CHAR16 *InputArgument, CONST CHAR16 *Output));

// The whole file in a zeroed pool buffer (a buffer of 1 byte for an empty file); *Size is what was read.
EFI_STATUS Debug1ReadWholeFile(IN SHELL_FILE_HANDLE Handle, OUT UINT8 **Buffer, OUT UINT64 *Size);

// Writes Size bytes from the start of the file and cuts off whatever an earlier, longer file left behind.
EFI_STATUS Debug1WriteWholeFile(IN SHELL_FILE_HANDLE Handle, IN VOID *Buffer, IN UINTN Size);

inline constexpr UINT64 kDebug1OutputOpenMode = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE;
