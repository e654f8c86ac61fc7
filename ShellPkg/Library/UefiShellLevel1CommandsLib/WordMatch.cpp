// Script words matched without regard to case. Every collation folds ASCII the same way, so words in ASCII,
// which is nearly all of them, are matched here; only a character past ASCII needs the collation's call.
#include "IfCondition.h"

#include <Internal/ShellPool.h>

namespace {

enum class Fold { Same, Differ, PastAscii };

constexpr UINTN kToTheEnds = ~UINTN(0);

CHAR16 AsciiUpper(CHAR16 Char) {
  return Char >= u'a' && Char <= u'z' ? CHAR16(Char - (u'a' - u'A')) : Char;
}

// The first Length characters of Text and Word, or all of both when they are shorter.
Fold CompareAscii(CONST CHAR16 *Text, CONST CHAR16 *Word, UINTN Length) {
  for (UINTN Index = 0; Index < Length; ++Index) {
    const CHAR16 A = Text[Index];
    const CHAR16 B = Word[Index];
    if (A >= 0x80 || B >= 0x80) {
      return Fold::PastAscii;
    }
    if (AsciiUpper(A) != AsciiUpper(B)) {
      return Fold::Differ;
    }
    if (A == u'\0') {
      break;
    }
  }
  return Fold::Same;
}

bool CollatedSame(CONST CHAR16 *Text, CONST CHAR16 *Word) {
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Text), const_cast<CHAR16 *>(Word)) == 0;
}

}  // namespace

BOOLEAN Level1SameWord(IN CONST CHAR16 *Word, IN CONST CHAR16 *Other) {
  const Fold Result = CompareAscii(Word, Other, kToTheEnds);
  return Result == Fold::PastAscii ? CollatedSame(Word, Other) : Result == Fold::Same;
}

EFI_STATUS IfMatchWordPrefix(IN OUT CHAR16 **Cursor, IN CONST CHAR16 *Word, OUT BOOLEAN *Matched) {
  const UINTN Length = StrLen(Word);
  const Fold Result = CompareAscii(*Cursor, Word, Length);
  if (Result == Fold::PastAscii) {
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
