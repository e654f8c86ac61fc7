// Script words matched without regard to case. Every collation folds ASCII the same way, so words in ASCII,
// which is nearly all of them, are matched here; only a character past ASCII needs the collation's call.
#include "IfCondition.h"

#include <Internal/ShellPool.h>

namespace {

enum class Fold { Same, Differ, PastAscii };

CHAR16 AsciiUpper(CHAR16 Char) {
  return Char >= u'a' && Char <= u'z' ? CHAR16(Char - (u'a' - u'A')) : Char;
}

// Text against the whole of Word: up to Word's end for a prefix, else to the ends of both. On Same,
// *Length is Word's length.
Fold CompareAscii(CONST CHAR16 *Text, CONST CHAR16 *Word, bool Prefix, UINTN *Length) {
  for (UINTN Index = 0;; ++Index) {
    const CHAR16 A = Text[Index];
    const CHAR16 B = Word[Index];
    if (B == u'\0' && (Prefix || A == u'\0')) {
      *Length = Index;
      return Fold::Same;
    }
    if (A >= 0x80 || B >= 0x80) {
      return Fold::PastAscii;
    }
    if (AsciiUpper(A) != AsciiUpper(B)) {
      return Fold::Differ;
    }
  }
}

bool CollatedSame(CONST CHAR16 *Text, CONST CHAR16 *Word) {
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Text), const_cast<CHAR16 *>(Word)) == 0;
}

}  // namespace

BOOLEAN Level1SameWord(IN CONST CHAR16 *Word, IN CONST CHAR16 *Other) {
  UINTN Length = 0;
  const Fold Result = CompareAscii(Word, Other, false, &Length);
  return Result == Fold::PastAscii ? CollatedSame(Word, Other) : Result == Fold::Same;
}

EFI_STATUS IfMatchWordPrefix(IN OUT CHAR16 **Cursor, IN CONST CHAR16 *Word, OUT BOOLEAN *Matched) {
  UINTN Length = 0;
  const Fold Result = CompareAscii(*Cursor, Word, true, &Length);
  if (Result == Fold::PastAscii) {
    Length = StrLen(Word);
    const ShellTextCopy Head(*Cursor, Length);
    if (Head.Text == nullptr) {
      *Matched = FALSE;
      return EFI_OUT_OF_RESOURCES;
    }
    *Matched = CollatedSame(Head.Text, Word);
  } else {
    *Matched = Result == Fold::Same;
  }
  if (*Matched) {
    *Cursor += Length;
    while (**Cursor == u' ') {
      ++*Cursor;
    }
  }
  return EFI_SUCCESS;
}
