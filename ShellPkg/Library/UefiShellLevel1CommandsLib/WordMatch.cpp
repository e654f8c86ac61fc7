// Script words as prefixes, matched as the collation folds them; a word in ASCII is matched without its call.
#include "IfCondition.h"

#include <Internal/ShellPool.h>

EFI_STATUS IfMatchWordPrefix(IN OUT CHAR16 **Cursor, IN CONST CHAR16 *Word, OUT BOOLEAN *Matched) {
  UINTN Length = 0;
  const SHELL_NAME_FOLD Fold = ShellCommandFoldAscii(*Cursor, Word, TRUE, &Length);
  if (Fold == ShellNamePastAscii) {
    Length = StrLen(Word);
    const ShellTextCopy Head(*Cursor, Length);
    if (Head.Text == nullptr) {
      *Matched = FALSE;
      return EFI_OUT_OF_RESOURCES;
    }
    *Matched = ShellCommandSameName(Head.Text, Word);
  } else {
    *Matched = Fold == ShellNameSame;
  }
  if (*Matched) {
    *Cursor += Length;
    while (**Cursor == u' ') {
      ++*Cursor;
    }
  }
  return EFI_SUCCESS;
}
