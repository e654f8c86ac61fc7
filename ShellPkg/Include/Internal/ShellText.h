// A plain scan for one character, for the lines the shell reads on every command: StrStr measures both of
// its strings before it searches.
#pragma once

#include <Uefi.h>

// The first Char in Text, NULL when there is none.
inline CONST CHAR16 *ShellFindChar(CONST CHAR16 *Text, CHAR16 Char) {
  for (; *Text != u'\0'; ++Text) {
    if (*Text == Char) {
      return Text;
    }
  }
  return nullptr;
}
