/*
 * Picks the string package of a list that serves a requested language. Only the primary language
 * of each package is compared, ignoring case, and an exact match anywhere in the list wins over an
 * earlier prefix match. For reading, a request that matches nothing is tried again with the
 * language held in the PlatformLang variable.
 */
#include "Language.h"

#include "StringPackageModel.h"

namespace Hii {
namespace {

CHAR8 Lower(CHAR8 Char) {
  return Char >= 'A' && Char <= 'Z' ? CHAR8(Char - 'A' + 'a') : Char;
}

// Whether the first Length characters of Candidate, ignoring case, equal Text of the same length.
bool SameText(const CHAR8 *Text, UINTN Length, const CHAR8 *Candidate, UINTN CandidateLength) {
  if (Length != CandidateLength) {
    return false;
  }
  for (UINTN Index = 0; Index < Length; ++Index) {
    if (Lower(Text[Index]) != Lower(Candidate[Index])) {
      return false;
    }
  }
  return true;
}

// Larger than any RFC 4646 tag the platform uses; a longer variable is not a language.
constexpr UINTN kPlatformLanguageMax = 64;

}  // namespace

StringPackage *FindStringPackage(PackageListRecord &List, const CHAR8 *Language, LanguageMatch Match) {
  const UINTN Length = AsciiStrLen(Language);
  // An empty request would otherwise count as a prefix of the first string package.
  if (Length == 0) {
    return nullptr;
  }
  // With packages "en-US", "en-GB" and "en", the request "en" remembers "en-US" but returns "en";
  // without the last package it returns "en-US".
  StringPackage *Prefixed = nullptr;
  for (Package &Item : List.Packages) {
    if (Item.Strings == nullptr) {
      continue;
    }
    const UINTN PrimaryLength = PrimaryLanguageLength(Item.Strings->Language);
    if (SameText(Language, Length, Item.Strings->Language, PrimaryLength)) {
      return Item.Strings;
    }
    if (Match == LanguageMatch::BestOrPrefix && Prefixed == nullptr && Length < PrimaryLength &&
        SameText(Language, Length, Item.Strings->Language, Length)) {
      Prefixed = Item.Strings;
    }
  }
  return Prefixed;
}

StringPackage *FindStringPackageForReading(HiiInstance &Hii, PackageListRecord &List, const CHAR8 *Language) {
  StringPackage *Strings = FindStringPackage(List, Language, LanguageMatch::BestOrPrefix);
  if (Strings != nullptr || Hii.RuntimeServices == nullptr) {
    return Strings;
  }
  CHAR8 Platform[kPlatformLanguageMax + 1] = {};
  // One byte less than the buffer is offered, which leaves room for the terminator written below.
  // A longer variable makes GetVariable fail, and no package is returned.
  UINTN Size = kPlatformLanguageMax;
  CHAR16 Name[] = u"PlatformLang";
  if (EFI_ERROR(Hii.RuntimeServices->GetVariable(Name, &gEfiGlobalVariableGuid, nullptr, &Size, Platform))) {
    return nullptr;
  }
  Platform[Size < kPlatformLanguageMax ? Size : kPlatformLanguageMax] = '\0';
  return FindStringPackage(List, Platform, LanguageMatch::BestOrPrefix);
}

}  // namespace Hii
