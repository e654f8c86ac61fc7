// One statement of an if condition: a Boolean function or a comparison of two items.
#pragma once

#include "Level1Commands.h"

struct IF_OPTIONS {
  BOOLEAN CaseInsensitive;
  BOOLEAN ForceString;
};

// Compares the first StrLen(Word) characters at *Cursor with Word without regard to case; on a match the
// cursor moves past the word and the blanks after it.
EFI_STATUS IfMatchWordPrefix(IN OUT CHAR16 **Cursor, IN CONST CHAR16 *Word, OUT BOOLEAN *Matched);
// Argv[Start] up to (not including) Argv[End]; FALSE after its messages when the statement is malformed.
BOOLEAN IfEvaluateStatement(IN CHAR16 **Argv, IN UINTN Start, IN UINTN End, IN IF_OPTIONS Options, OUT BOOLEAN *Value);
