#include <Library/BaseMemoryLib.h>
#include <Library/ShellLib.h>

namespace {

// Removes Count characters at Text, moving the rest (and its NUL) left.
VOID CutAt(CHAR16 *Text, UINTN Count) {
  CopyMem(Text, Text + Count, StrSize(Text + Count));
}

VOID ReplaceEvery(CHAR16 *Path, CONST CHAR16 *Find, UINTN Drop) {
  for (CHAR16 *Hit = StrStr(Path, Find); Hit != nullptr; Hit = StrStr(Path, Find)) {
    CutAt(Hit, Drop);
  }
}

}  // namespace

CHAR16 *EFIAPI ShellPathCleanUp(IN OUT CHAR16 *Path) {
  if (Path == nullptr) {
    return nullptr;
  }
  for (CHAR16 *Cursor = Path; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == u'/') {
      *Cursor = u'\\';
    }
  }
  ReplaceEvery(Path, u"\\.\\", 2);
  const UINTN Length = StrLen(Path);
  if (Length > 1 && Path[Length - 2] == u'\\' && Path[Length - 1] == u'.') {
    Path[Length - 1] = u'\0';
  }
  // Each "\.." that ends an item takes the item before it away with it.
  for (CHAR16 *Dots = StrStr(Path, u"\\.."); Dots != nullptr; Dots = StrStr(Path, u"\\..")) {
    if (Dots[3] != u'\\' && Dots[3] != u'\0') {
      break;
    }
    CHAR16 *Rest = Dots + 3;
    Dots[1] = u'\0';
    ShellPathDropLastItem(Path);
    // The kept text ends with '\': joined with a '\' of its own, a following ".." would see an empty item.
    Rest += Rest[0] == u'\\' ? 1 : 0;
    CHAR16 *End = Path + StrLen(Path);
    CopyMem(End, Rest, StrSize(Rest));
  }
  ReplaceEvery(Path, u"\\\\", 1);
  return Path;
}

BOOLEAN EFIAPI ShellPathDropLastItem(IN OUT CHAR16 *Path) {
  CHAR16 *Cut = nullptr;
  for (CHAR16 *Cursor = Path; Cursor[0] != u'\0' && Cursor[1] != u'\0'; ++Cursor) {
    if (Cursor[0] == u'\\' || (Cursor[0] == u':' && Cursor[1] != u'\\')) {
      Cut = Cursor + 1;
    }
  }
  if (Cut == nullptr) {
    return FALSE;
  }
  *Cut = u'\0';
  return TRUE;
}
