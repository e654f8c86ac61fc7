/*
 * Compares and checks names one UTF-16 unit at a time, with no locale tables. Comparisons go
 * through FoldCase, so equality and sort order agree on case.
 */
#include "Fat/FatNames.h"

namespace FatCore {

namespace {

bool OneOf(CHAR16 c, const CHAR16 *set) {
  for (; *set != 0; ++set) {
    if (*set == c) {
      return true;
    }
  }
  return false;
}

bool IsDots(FatName name) {
  return (name.length == 1 && name.chars[0] == u'.') ||
         (name.length == 2 && name.chars[0] == u'.' && name.chars[1] == u'.');
}

}  // namespace

CHAR16 FoldCase(CHAR16 c) {
  if (c >= u'a' && c <= u'z') {
    return CHAR16(c - 0x20);
  }
  // 0xE9 becomes 0xC9. 0xFF stays as it is, because its capital lies outside Latin-1.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    return CHAR16(c - 0x20);  // Latin-1 letters, the division sign aside
  }
  return c;
}

// The first differing folded character decides; if one name is the start of the other, the shorter
// sorts first.
INTN CompareNames(FatName a, FatName b) {
  for (UINTN i = 0; i < a.length && i < b.length; ++i) {
    CHAR16 x = FoldCase(a.chars[i]);
    CHAR16 y = FoldCase(b.chars[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

bool SameName(FatName a, FatName b) {
  return a.length == b.length && CompareNames(a, b) == 0;
}

bool ValidName(FatName name) {
  if (name.length == 0 || name.length > kLongestName || IsDots(name)) {
    return false;
  }
  for (UINTN i = 0; i < name.length; ++i) {
    if (name.chars[i] < 0x20 || OneOf(name.chars[i], u"\"*/:<>?\\|")) {
      return false;
    }
  }
  return true;
}

// An empty label passes, unlike an empty file name.
bool ValidLabel(FatName label) {
  if (label.length > kLongestLabel) {
    return false;
  }
  for (UINTN i = 0; i < label.length; ++i) {
    if (label.chars[i] < 0x20 || OneOf(label.chars[i], u"\"*+,./:;<=>?[\\]|")) {
      return false;
    }
  }
  return true;
}

}  // namespace FatCore
