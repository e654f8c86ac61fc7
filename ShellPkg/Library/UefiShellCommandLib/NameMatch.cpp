// Names and script words matched without regard to case. Every collation folds ASCII the same way, so names in
// ASCII, which is nearly all of them, are matched here; only a character past ASCII needs the collation's call.
#include <Library/ShellCommandLib.h>

namespace {

CHAR16 AsciiUpper(CHAR16 Char) {
  return Char >= u'a' && Char <= u'z' ? CHAR16(Char - (u'a' - u'A')) : Char;
}

// Both entry points inline the walk: names are short, so the calls would cost more than the comparison.
// Equal characters need no folding, whatever they are.
SHELL_NAME_FOLD Fold(CONST CHAR16 *Text, CONST CHAR16 *Word, BOOLEAN Prefix, UINTN *Length) {
  for (UINTN Index = 0;; ++Index) {
    const CHAR16 A = Text[Index];
    const CHAR16 B = Word[Index];
    if (A == B) {
      if (B == u'\0') {
        *Length = Index;
        return ShellNameSame;
      }
      continue;
    }
    if (B == u'\0' && Prefix) {
      *Length = Index;
      return ShellNameSame;
    }
    if (A >= 0x80 || B >= 0x80) {
      return ShellNamePastAscii;
    }
    if (AsciiUpper(A) != AsciiUpper(B)) {
      return ShellNameDiffer;
    }
  }
}

}  // namespace

SHELL_NAME_FOLD EFIAPI ShellCommandFoldAscii(IN CONST CHAR16 *Text, IN CONST CHAR16 *Word, IN BOOLEAN Prefix,
                                             OUT UINTN *Length) {
  return Fold(Text, Word, Prefix, Length);
}

BOOLEAN EFIAPI ShellCommandSameName(IN CONST CHAR16 *Name, IN CONST CHAR16 *Other) {
  UINTN Length = 0;
  const SHELL_NAME_FOLD Folded = Fold(Name, Other, FALSE, &Length);
  if (Folded != ShellNamePastAscii) {
    return Folded == ShellNameSame;
  }
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Name), const_cast<CHAR16 *>(Other)) == 0;
}
