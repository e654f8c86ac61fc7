#include "EscapeScan.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

#include "ShellParametersProtocol.h"

namespace {

// Whether Text begins with the Length characters of Pattern. StrnCompare would first measure both whole strings
// (its assertions), which at every character of a long line makes the scan grow with the square of its length.
BOOLEAN StartsWith(CONST CHAR16 *Text, CONST CHAR16 *Pattern, UINTN Length) {
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (Text[Index] != Pattern[Index]) {
      return FALSE;  // a shorter Text stops here, at its NUL
    }
  }
  return TRUE;
}

}  // namespace

CONST CHAR16 *ShellStrStrUnescaped(IN CONST CHAR16 *Text, IN CONST CHAR16 *Pattern) {
  ASSERT(Text != nullptr && Pattern != nullptr);
  const UINTN Length = StrLen(Pattern);
  for (CONST CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if ((Cursor == Text || Cursor[-1] != u'^') && StartsWith(Cursor, Pattern, Length)) {
      return Cursor;
    }
  }
  return nullptr;
}

UINTN ShellCountUnescaped(IN CONST CHAR16 *Text, IN CONST CHAR16 *Pattern, OUT UINTN *Length) {
  ASSERT(Text != nullptr && Pattern != nullptr);
  const UINTN PatternLength = StrLen(Pattern);
  UINTN Count = 0;
  CONST CHAR16 *Cursor = Text;
  for (; *Cursor != u'\0'; ++Cursor) {
    const bool MayStart = PatternLength == 0 || *Cursor == Pattern[0];
    if (MayStart && (Cursor == Text || Cursor[-1] != u'^') && StartsWith(Cursor, Pattern, PatternLength)) {
      ++Count;
    }
  }
  *Length = UINTN(Cursor - Text);
  return Count;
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

BOOLEAN ShellContainsPipe(IN CONST CHAR16 *Text) {
  return ShellFindPipe(Text) != nullptr;
}
