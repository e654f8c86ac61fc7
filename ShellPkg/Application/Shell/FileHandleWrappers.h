// The shell's own file objects: the NUL file and the three standard streams of the console.
#pragma once

#include <Protocol/SimpleFileSystem.h>

extern EFI_FILE_PROTOCOL ShellNulFile;
extern EFI_FILE_PROTOCOL ShellStdInFile;
extern EFI_FILE_PROTOCOL ShellStdOutFile;
extern EFI_FILE_PROTOCOL ShellStdErrFile;
