// The choice of the best language among candidates, by prefix match against a supported list.
#include <Library/UefiLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

constexpr UINTN IsoCodeLength = 3;

UINTN CodeLength(CONST CHAR8 *Code) {
  UINTN Length = 0;
  while (Code[Length] != '\0' && Code[Length] != ';') {
    Length++;
  }
  return Length;
}

CHAR8 *CopyCode(CONST CHAR8 *Code, UINTN Length) {
  auto *Copy = static_cast<CHAR8 *>(PoolAllocZero(Length + 1));
  if (Copy != nullptr) {
    CopyMem(Copy, Code, Length);
  }
  return Copy;
}

// The first supported RFC 4646 code of at least Length characters that starts with Candidate's first
// Length characters.
CONST CHAR8 *FindRfc4646(CONST CHAR8 *Supported, CONST CHAR8 *Candidate, UINTN Length, UINTN *CodeSize) {
  while (*Supported != '\0') {
    while (*Supported == ';') {
      Supported++;
    }
    const UINTN Size = CodeLength(Supported);
    if (Size >= Length && AsciiStrnCompare(Supported, Candidate, Length) == 0) {
      *CodeSize = Size;
      return Supported;
    }
    Supported += Size;
  }
  return nullptr;
}

// The first three-letter piece that starts with Candidate's first Length characters; a shorter last
// piece is compared too.
CONST CHAR8 *FindIso639(CONST CHAR8 *Supported, CONST CHAR8 *Candidate, UINTN Length, UINTN *CodeSize) {
  for (UINTN Left = AsciiStrLen(Supported); Left != 0; Supported += IsoCodeLength) {
    const UINTN Size = Left < IsoCodeLength ? Left : IsoCodeLength;
    if (AsciiStrnCompare(Supported, Candidate, Length) == 0) {
      *CodeSize = Size;
      return Supported;
    }
    Left -= Size;
  }
  return nullptr;
}

// Length cut back to the last '-' before it, or 0 when there is none.
UINTN ShortenAtHyphen(CONST CHAR8 *Candidate, UINTN Length) {
  while (Length > 0) {
    Length--;
    if (Candidate[Length] == '-') {
      return Length;
    }
  }
  return 0;
}

CHAR8 *MatchCandidate(CONST CHAR8 *Supported, CONST CHAR8 *Candidate, BOOLEAN Iso) {
  const UINTN Full = Iso ? AsciiStrnLenS(Candidate, IsoCodeLength) : CodeLength(Candidate);
  for (UINTN Length = Full; Length > 0;) {
    UINTN CodeSize = 0;
    CONST CHAR8 *Code = Iso ? FindIso639(Supported, Candidate, Length, &CodeSize)
                            : FindRfc4646(Supported, Candidate, Length, &CodeSize);
    if (Code != nullptr) {
      return CopyCode(Code, CodeSize);
    }
    if (Iso) {
      return nullptr;
    }
    Length = ShortenAtHyphen(Candidate, Length);
  }
  return nullptr;
}

}  // namespace

CHAR8 *EFIAPI PickBestLanguage(IN CONST CHAR8 *SupportedLanguages, IN UINTN IsoMode, ...) {
  ASSERT_NOT_NULL(SupportedLanguages);
  const BOOLEAN Iso = IsoMode != PickRfc4646 ? TRUE : FALSE;
  VA_LIST Args;
  VA_START(Args, IsoMode);
  CHAR8 *Best = nullptr;
  for (CONST CHAR8 *Candidate = VA_ARG(Args, CONST CHAR8 *); Candidate != nullptr && Best == nullptr;
       Candidate = VA_ARG(Args, CONST CHAR8 *)) {
    Best = MatchCandidate(SupportedLanguages, Candidate, Iso);
  }
  VA_END(Args);
  return Best;
}
