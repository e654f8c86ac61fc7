#include "EscapeScan.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "ShellParametersProtocol.h"

CONST CHAR16 *ShellStrStrUnescaped(IN CONST CHAR16 *Text, IN CONST CHAR16 *Pattern) {
  ASSERT(Text != nullptr && Pattern != nullptr);
  const UINTN Length = StrLen(Pattern);
  for (CONST CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if ((Cursor == Text || Cursor[-1] != u'^') && StrnCompare(Cursor, Pattern, Length) == 0) {
      return Cursor;
    }
  }
  return nullptr;
}

CONST CHAR16 *ShellFindPipe(IN CONST CHAR16 *Text) {
  ASSERT(Text != nullptr);
  for (CONST CHAR16 *Cursor = ShellFindFirstOf(Text, u"|\""); Cursor != nullptr;
       Cursor = ShellFindFirstOf(Cursor + 1, u"|\"")) {
    if (*Cursor == u'|') {
      return Cursor;
    }
    CONST CHAR16 *Partner = ShellFindFirstOf(Cursor + 1, u"\"");
    if (Partner == nullptr) {
      return ShellFindFirstOf(Cursor + 1, u"|");
    }
    Cursor = Partner;
  }
  return nullptr;
}

BOOLEAN ShellContainsPipe(IN CONST CHAR16 *Text) { return ShellFindPipe(Text) != nullptr; }
