#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellLib.h>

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

EFI_STATUS EFIAPI ShellStrDupWithoutQuotes(IN CONST CHAR16 *Source, OUT CHAR16 **Copy) {
  CHAR16 *Text = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Source), Source));
  if (Text == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The scan goes on behind the character that moved into a removed quote's place.
  for (CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == u'"') {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
      if (*Cursor == u'\0') {
        break;
      }
    }
  }
  *Copy = Text;
  return EFI_SUCCESS;
}

CHAR16 *EFIAPI ShellStrAppendGrow(IN OUT CHAR16 **Destination, IN OUT UINTN *CurrentSize OPTIONAL,
                                  IN CONST CHAR16 *Source, IN UINTN Count) {
  ASSERT(Destination != nullptr);
  if (Source == nullptr) {
    return *Destination;
  }
  if (Count == 0) {
    Count = StrLen(Source);
  }
  if (CurrentSize != nullptr) {
    if (*CurrentSize == 0) {
      *Destination = nullptr;
    }
    const UINTN Used = *Destination == nullptr ? 0 : StrSize(*Destination);
    ASSERT(*Destination == nullptr || *CurrentSize >= Used);
    if (*CurrentSize < Used + 2 * Count) {
      UINTN NewSize = *CurrentSize;
      while (NewSize < Used + 2 * Count) {
        NewSize += 4 * Count;
      }
      CHAR16 *Grown = static_cast<CHAR16 *>(PoolRealloc(*CurrentSize, NewSize, *Destination));
      if (Grown == nullptr) {
        return nullptr;
      }
      *Destination = Grown;
      *CurrentSize = NewSize;
    }
  } else {
    ASSERT(*Destination == nullptr);
    *Destination = static_cast<CHAR16 *>(PoolAllocZero((Count + 1) * sizeof(CHAR16)));
    if (*Destination == nullptr) {
      return nullptr;
    }
  }
  const UINTN Capacity = CurrentSize != nullptr ? *CurrentSize / sizeof(CHAR16) : Count + 1;
  StrnAppendS(*Destination, Capacity, Source, Count);
  return *Destination;
}

EFI_STATUS EFIAPI ShellStrCopyReplace(IN CONST CHAR16 *SourceString, IN OUT CHAR16 *NewString, IN UINTN NewSize,
                                      IN CONST CHAR16 *FindTarget, IN CONST CHAR16 *ReplaceWith,
                                      IN BOOLEAN SkipEscaped) {
  if (SourceString == nullptr || NewString == nullptr || FindTarget == nullptr || ReplaceWith == nullptr ||
      SourceString[0] == u'\0' || FindTarget[0] == u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  if (NewSize < sizeof(CHAR16)) {
    return EFI_BUFFER_TOO_SMALL;
  }
  // The text is always ended, also where it stops for want of room; the rest of the buffer is not touched
  // (it may be large, and every print comes through here).
  const UINTN TargetLength = StrLen(FindTarget);
  const UINTN ReplaceLength = StrLen(ReplaceWith);
  UINTN Used = 0;  // characters in NewString
  EFI_STATUS Status = EFI_SUCCESS;
  for (CONST CHAR16 *Cursor = SourceString; *Cursor != u'\0';) {
    const bool Escaped = SkipEscaped && Cursor != SourceString && Cursor[-1] == u'^';
    if (*Cursor == FindTarget[0] && !Escaped && StartsWith(Cursor, FindTarget, TargetLength)) {
      if ((Used + 1 + ReplaceLength) * sizeof(CHAR16) > NewSize) {
        Status = EFI_BUFFER_TOO_SMALL;
        break;
      }
      CopyMem(NewString + Used, ReplaceWith, ReplaceLength * sizeof(CHAR16));
      Used += ReplaceLength;
      Cursor += TargetLength;
      continue;
    }
    if ((Used + 2) * sizeof(CHAR16) > NewSize) {
      Status = EFI_BUFFER_TOO_SMALL;
      break;
    }
    NewString[Used++] = *Cursor++;
  }
  NewString[Used] = u'\0';
  return Status;
}
