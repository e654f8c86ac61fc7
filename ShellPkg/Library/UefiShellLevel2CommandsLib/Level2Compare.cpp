#include "Level2Commands.h"

namespace {

// The first Length characters of Text (fewer when it is shorter) in pool, or NULL.
CHAR16 *CopyFirst(CONST CHAR16 *Text, UINTN Length) {
  const UINTN Count = StrnLenS(Text, Length);
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocZero((Count + 1) * sizeof(CHAR16)));
  if (Copy != nullptr) {
    CopyMem(Copy, Text, Count * sizeof(CHAR16));
  }
  return Copy;
}

}  // namespace

INTN Level2CompareFirstNoCase(IN CONST CHAR16 *First, IN CONST CHAR16 *Second, IN UINTN Length) {
  CHAR16 *FirstCopy = CopyFirst(First, Length);
  CHAR16 *SecondCopy = CopyFirst(Second, Length);
  INTN Result = -1;
  if (FirstCopy != nullptr && SecondCopy != nullptr) {
    Result = gShellCollation->StriColl(gShellCollation, FirstCopy, SecondCopy);
  }
  ShellFreeIfSet(FirstCopy);
  ShellFreeIfSet(SecondCopy);
  return Result;
}
