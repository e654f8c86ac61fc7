#include "Collation.h"

namespace Collation {
namespace {

// A set such as [a-cx]: Set points behind the '['; on return it points behind the ']'. An unclosed set matches
// nothing, so a malformed pattern never reads past its end.
bool MatchSet(CHAR16 Char, CHAR16 *&Set) {
  const CHAR16 Wanted = ToUpper(Char);
  bool Found = false;
  CHAR16 Previous = 0;
  for (; *Set != u']'; ++Set) {
    if (*Set == u'\0') {
      return false;
    }
    if (*Set == u'-' && Previous != 0 && Set[1] != u']' && Set[1] != u'\0') {
      ++Set;
      Found = Found || (Wanted >= ToUpper(Previous) && Wanted <= ToUpper(*Set));
      Previous = 0;
      continue;
    }
    Found = Found || Wanted == ToUpper(*Set);
    Previous = *Set;
  }
  ++Set;
  return Found;
}

}  // namespace

// Iterative with one back-track point for the last '*', so long patterns cost no stack.
BOOLEAN EFIAPI MetaiMatch(IN EFI_UNICODE_COLLATION_PROTOCOL *, IN CHAR16 *String, IN CHAR16 *Pattern) {
  CHAR16 *StarPattern = nullptr;
  CHAR16 *StarString = nullptr;
  for (;;) {
    if (*Pattern == u'*') {
      StarPattern = ++Pattern;
      StarString = String;
      continue;
    }
    if (*String == u'\0') {
      return *Pattern == u'\0';
    }
    bool Step = false;
    if (*Pattern == u'?') {
      ++Pattern;
      Step = true;
    } else if (*Pattern == u'[') {
      CHAR16 *Set = Pattern + 1;
      Step = MatchSet(*String, Set);
      if (Step) {
        Pattern = Set;
      }
    } else if (*Pattern != u'\0' && ToUpper(*Pattern) == ToUpper(*String)) {
      ++Pattern;
      Step = true;
    }
    if (Step) {
      ++String;
      continue;
    }
    if (StarPattern == nullptr) {
      return FALSE;
    }
    Pattern = StarPattern;
    String = ++StarString;
  }
}

}  // namespace Collation
