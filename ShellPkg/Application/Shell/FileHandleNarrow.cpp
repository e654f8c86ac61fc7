/*
 * Narrows by masking, so U+0141 becomes 0x41; Out must hold Characters + 1 bytes.
 */
#include "FileHandleNarrow.h"

VOID ShellNarrowText(IN CONST CHAR16 *Text, IN UINTN Characters, OUT CHAR8 *Out) {
  for (UINTN Index = 0; Index < Characters; ++Index) {
    Out[Index] = static_cast<CHAR8>(Text[Index] & 0xFF);
  }
  Out[Characters] = '\0';
}
