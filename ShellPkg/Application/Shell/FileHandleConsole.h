// Consoles over shell files: while a line's output or input is redirected, programs that print or read
// through the system table's consoles reach the redirection target too.
#pragma once

#include <Uefi.h>
#include <Protocol/Shell.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

struct SHELL_TEXT_OUT_OVER_FILE {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL TextOut;
  SHELL_FILE_HANDLE FileHandle;
  EFI_HANDLE TextOutHandle;
  // Answers QueryMode, so that programs still see the real console's size.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ReplacedConOut;
};

struct SHELL_TEXT_IN_OVER_FILE {
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL TextIn;
  SHELL_FILE_HANDLE FileHandle;
  EFI_HANDLE TextInHandle;
  // Bytes still to deliver; the input never rewinds.
  UINT64 Remaining;
};

// Installed on a new handle (*TextOutHandle); NULL for a NULL argument, without memory or when the install fails.
SHELL_TEXT_OUT_OVER_FILE *NewTextOutOverFile(IN SHELL_FILE_HANDLE FileHandle, OUT EFI_HANDLE *TextOutHandle,
                                             IN EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ReplacedConOut);
// Uninstalls and frees the console; the file stays open.
EFI_STATUS CloseTextOutOverFile(IN SHELL_TEXT_OUT_OVER_FILE *TextOut);
SHELL_TEXT_IN_OVER_FILE *NewTextInOverFile(IN SHELL_FILE_HANDLE FileHandle, OUT EFI_HANDLE *TextInHandle);
EFI_STATUS CloseTextInOverFile(IN SHELL_TEXT_IN_OVER_FILE *TextIn);
