// What the viewers print with, for their fuzzers: the shell's print functions read what they are given (so
// that reads of the viewers' buffers are checked) and print nothing.
#pragma once

#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include <cstdint>

inline volatile uint8_t gFuzzSink = 0;

extern "C++" {
EFI_STATUS EFIAPI ShellPrintAt(IN INT32, IN INT32, IN CONST CHAR16 *Format, ...) {
  for (CONST CHAR16 *At = Format; *At != 0; ++At) {
    gFuzzSink = uint8_t(gFuzzSink + *At);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellPrintHiiAt(IN INT32, IN INT32, IN CONST CHAR8 *, IN EFI_STRING_ID, IN EFI_HII_HANDLE, ...) {
  return EFI_SUCCESS;
}

VOID EFIAPI ShellPrintHexDump(IN UINTN, IN UINTN, IN UINTN DataSize, IN CONST VOID *UserData) {
  const auto *Bytes = static_cast<const uint8_t *>(UserData);
  for (UINTN Index = 0; Index < DataSize; ++Index) {
    gFuzzSink = uint8_t(gFuzzSink + Bytes[Index]);
  }
}

BOOLEAN EFIAPI ShellLibCheckExecutionBreak() {
  return FALSE;
}
}
