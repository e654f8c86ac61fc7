/*
 * Checks that the directories above a path can be opened, and compares paths without regard to
 * case.
 */
#include <Internal/ShellPool.h>

#include "Level2FileEngines.h"

EFI_STATUS Level2CheckParentPath(IN CONST CHAR16 *Path) {
  CHAR16 *Parent = ShellCopyText(Path);
  ShellPoolGuard Guard{Parent};
  if (Parent == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Last = nullptr;
  for (CHAR16 *Char = Parent; *Char != u'\0'; Char++) {
    Last = *Char == u'\\' ? Char : Last;
  }
  for (CHAR16 *Char = Parent; Last != nullptr && Char <= Last; Char++) {
    // Neither a leading backslash nor the one after the colon ends a directory name. For
    // fs0:\a\b\c this opens fs0:\a, then fs0:\a\b, and never the last item.
    if (*Char != u'\\' || Char == Parent || Char[-1] == u':') {
      continue;
    }
    *Char = u'\0';
    SHELL_FILE_HANDLE Handle = nullptr;
    const EFI_STATUS Status = ShellLibOpenFileByName(Parent, &Handle, EFI_FILE_MODE_READ, 0);
    *Char = u'\\';
    if (EFI_ERROR(Status)) {
      return Status;
    }
    ShellLibCloseFile(&Handle);
  }
  return EFI_SUCCESS;
}

BOOLEAN Level2StartsWithNoCase(IN CONST CHAR16 *Text, IN CONST CHAR16 *Prefix) {
  return Level2CompareFirstNoCase(Text, Prefix, StrLen(Prefix)) == 0;
}

BOOLEAN Level2IsSameOrBelow(IN CONST CHAR16 *Inner, IN CONST CHAR16 *Outer) {
  if (!Level2StartsWithNoCase(Inner, Outer)) {
    return FALSE;
  }
  const UINTN Length = StrLen(Outer);
  // A bare prefix is not enough: fs0:\ab is not below fs0:\a, but fs0:\a\b is.
  return Inner[Length] == u'\0' || Inner[Length] == u'\\' || (Length != 0 && Outer[Length - 1] == u'\\');
}
