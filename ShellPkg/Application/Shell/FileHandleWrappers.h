// The shell's own file objects: the NUL file and the three standard streams of the console, files over
// shell variables, memory files between pipe stages and the 8-bit text wrapper over a real file.
#pragma once

#include <Protocol/SimpleFileSystem.h>

extern EFI_FILE_PROTOCOL ShellNulFile;
extern EFI_FILE_PROTOCOL ShellStdInFile;
extern EFI_FILE_PROTOCOL ShellStdOutFile;
extern EFI_FILE_PROTOCOL ShellStdErrFile;

struct SHELL_MEMORY_FILE {
  EFI_FILE_PROTOCOL File;
  UINT8 *Buffer;
  UINT64 Position;
  UINT64 BufferSize;
  // TRUE: the data is kept as written (UCS-2, after a FF FE tag); FALSE: as 8-bit text.
  BOOLEAN UnicodeText;
  UINT64 DataSize;
};

struct SHELL_ASCII_FILE_WRAPPER {
  EFI_FILE_PROTOCOL File;
  EFI_FILE_PROTOCOL *WrappedFile;
};

struct SHELL_ENVIRONMENT_FILE {
  EFI_FILE_PROTOCOL File;
  // Bytes of the value already read, so that a reader looping to an empty read ends.
  UINTN ReadPosition;
  BOOLEAN Volatile;
  CHAR16 Name[1];
};

// NULL when there is no memory.
EFI_FILE_PROTOCOL *NewMemoryFile(IN BOOLEAN UnicodeText);
// Close and Delete of the wrapper close or delete File too. NULL when there is no memory.
EFI_FILE_PROTOCOL *NewAsciiFileWrapper(IN EFI_FILE_PROTOCOL *File);
// NULL for a NULL Name, a failing volatile test or no memory.
EFI_FILE_PROTOCOL *NewEnvironmentFile(IN CONST CHAR16 *Name);
