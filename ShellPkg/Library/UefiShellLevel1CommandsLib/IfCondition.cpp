/*
 * Decides a single statement of an if condition. A leading not is taken off, then the Boolean
 * functions are tried, and what is none of them is read as item, operator, item. Two numbers are
 * compared by value unless strings are forced; other items are compared as text. Function
 * arguments are cut out of Argv in place, so a statement with parentheses can't be evaluated a
 * second time from the same Argv. Malformed parts print their message where they are found, and
 * callers just pass the failure on.
 */
#include "IfCondition.h"

#include <Internal/ShellPool.h>
#include <Library/PrintLib.h>

namespace {

// The U operators differ from the plain ones for numbers only; on strings both kinds give the same
// answer. None marks an argument that is no operator.
enum class IfOperator {
  None,
  Greater,
  Less,
  Equal,
  NotEqual,
  GreaterEqual,
  LessEqual,
  UGreater,
  ULess,
  UGreaterEqual,
  ULessEqual
};

// Several spellings may share a meaning, as eq and == do. No word in the table begins with another
// one, so the order doesn't affect the match; a new word that extends an existing one would have
// to stand before it.
struct OPERATOR_WORD {
  CONST CHAR16 *Word;
  IfOperator Operator;
};

// Tried in this order, each as a prefix of the operator argument.
constexpr OPERATOR_WORD kOperators[] = {
    {u"gt", IfOperator::Greater},        {u"lt", IfOperator::Less},         {u"eq", IfOperator::Equal},
    {u"ne", IfOperator::NotEqual},       {u"ge", IfOperator::GreaterEqual}, {u"le", IfOperator::LessEqual},
    {u"==", IfOperator::Equal},          {u"ugt", IfOperator::UGreater},    {u"ult", IfOperator::ULess},
    {u"uge", IfOperator::UGreaterEqual}, {u"ule", IfOperator::ULessEqual},
};

constexpr CONST CHAR16 *kMappingFunctions[] = {u"efierror", u"pierror", u"oemerror"};
// Room in characters for a formatted item; the longest, 0xffffffff, takes 10 and a terminator.
constexpr UINTN kItemLength = 50;

// A failed match counts as no match, so callers simply try their next word.
bool StartsWith(CHAR16 **Cursor, CONST CHAR16 *Word) {
  BOOLEAN Matched = FALSE;
  return !EFI_ERROR(IfMatchWordPrefix(Cursor, Word, &Matched)) && Matched;
}

VOID SyntaxAnalyzing(CONST CHAR16 *What) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_IF_SYNTAX_ANALYZING, gShellLevel1HiiHandle, What);
}

// The text between "(" and a final ")" behind a function's name; the ")" is cut in place.
CHAR16 *Parenthesised(CHAR16 *Cursor) {
  const UINTN Length = StrLen(Cursor);
  // Empty text fails the first test, before Length - 1 is used as an index. For (42) the length is
  // 4, index 3 is cut and 42 is returned; () gives an empty string, not nullptr.
  if (Cursor[0] != u'(' || Length < 2 || Cursor[Length - 1] != u')') {
    return nullptr;
  }
  Cursor[Length - 1] = u'\0';
  return Cursor + 1;
}

bool IsFileOnPath(CONST CHAR16 *Name) {
  if (!EFI_ERROR(ShellLibIsFile(Name))) {
    return true;
  }
  // The name itself was no file, so the search path is tried. The path found belongs to this
  // function and is freed once it has been checked.
  CHAR16 *Found = ShellLibFindFileInPath(Name);
  const bool File = Found != nullptr && !EFI_ERROR(ShellLibIsFile(Found));
  ShellFreeIfSet(Found);
  return File;
}

// The name's first place in the profile list, with a ';' on both sides.
bool HasProfile(CONST CHAR16 *Name) {
  CONST CHAR16 *Profiles = ShellLibGetEnv(u"profiles");
  // An empty name is ruled out first because StrStr would match it at the start of the list. Found
  // != Profiles must come before Found[-1], which would otherwise read in front of the string. In
  // ;abc;de; the name abc is found at 1, with separators at 0 and 4.
  CONST CHAR16 *Found = Profiles != nullptr && Name[0] != u'\0' ? StrStr(Profiles, Name) : nullptr;
  return Found != nullptr && Found != Profiles && Found[-1] == u';' && Found[StrLen(Name)] == u';';
}

// NotAFunction lets the caller go on to a comparison, while Error means that a message has been
// printed and the statement is given up.
enum class FunctionResult { NotAFunction, Value, Error };

// The Boolean functions of one name; NotAFunction when Argv[Start] begins with none of them.
FunctionResult EvaluateFunction(CHAR16 **Argv, UINTN Start, UINTN End, BOOLEAN *Value) {
  CHAR16 *Cursor = Argv[Start];
  if (StartsWith(&Cursor, u"isint")) {
    CHAR16 *Inner = Parenthesised(Cursor);
    if (Inner == nullptr) {
      SyntaxAnalyzing(u"isint");
      return FunctionResult::Error;
    }
    *Value = ShellIsValidNumber(Inner, FALSE);
    return FunctionResult::Value;
  }
  // The longer word is tried first: exist also matches the start of exists and would leave the s
  // in front of the parenthesis. The name may be the next argument, as in exist name, if nothing
  // follows it, or stand in parentheses within the same argument.
  if (StartsWith(&Cursor, u"exists") || StartsWith(&Cursor, u"exist")) {
    CHAR16 *Name = Cursor[0] == u'\0' && End == Start + 2 ? Argv[Start + 1] : Parenthesised(Cursor);
    if (Name == nullptr) {
      SyntaxAnalyzing(u"exist(s)");
      return FunctionResult::Error;
    }
    *Value = !EFI_ERROR(ShellLibFileExists(Name));
    return FunctionResult::Value;
  }
  struct NAMED_TEST {
    CONST CHAR16 *Name;
    bool (*Test)(CONST CHAR16 *);
  };
  // These tests answer only true or false, so a file that isn't found or an unset profile list
  // gives a FALSE value and no syntax error.
  constexpr NAMED_TEST kTests[] = {{u"available", IsFileOnPath}, {u"profile", HasProfile}};
  for (const NAMED_TEST &Test : kTests) {
    if (StartsWith(&Cursor, Test.Name)) {
      CHAR16 *Name = Parenthesised(Cursor);
      if (Name == nullptr) {
        SyntaxAnalyzing(Test.Name);
        return FunctionResult::Error;
      }
      *Value = Test.Test(Name);
      return FunctionResult::Value;
    }
  }
  return FunctionResult::NotAFunction;
}

// A comparison item: efierror(n), pierror(n) and oemerror(n) become "0x%x" of n's low 32 bits, written into
// Formatted, anything else is taken as written (item 1 only when the statement has exactly three arguments).
// NULL after the message when the item is malformed. No copy is made: the items live as long as the statement.
CONST CHAR16 *TakeItem(CHAR16 **Argv, UINTN Start, UINTN End, UINTN Index, CHAR16 (&Formatted)[kItemLength]) {
  CHAR16 *Cursor = Argv[Start + Index];
  for (CONST CHAR16 *Function : kMappingFunctions) {
    if (!StartsWith(&Cursor, Function)) {
      continue;
    }
    // The parenthesis has to be cut before the number is checked, or it would count as part of the
    // number's text.
    CHAR16 *Close = Cursor[0] == u'(' ? const_cast<CHAR16 *>(StrStr(Cursor, u")")) : nullptr;
    UINT64 Number = 0;
    if (Close != nullptr) {
      *Close = u'\0';
    }
    if (Close == nullptr || !ShellIsValidNumber(Cursor + 1, FALSE) ||
        EFI_ERROR(ShellTextToUint64(Cursor + 1, &Number, FALSE, FALSE))) {
      SyntaxAnalyzing(Function);
      return nullptr;
    }
    // The result is text again because Compare takes text: efierror(14) becomes 0xe. Formatted is
    // a reference to the array, so sizeof covers the whole buffer; a pointer parameter would give
    // the size of a pointer.
    UnicodeFormat(Formatted, sizeof(Formatted), u"0x%x", UINT32(Number));
    return Formatted;
  }
  if (Index == 0 && End - Start != 3) {
    // Argv[Start + 2] exists here, since EvaluateComparison turns away statements of fewer than
    // three arguments.
    ShellPrintHiiAt(-1, -1, nullptr, STR_IF_SYNTAX_AFTER, gShellLevel1HiiHandle, Argv[Start + 2]);
    return nullptr;
  }
  return Argv[Start + Index];
}

IfOperator FindOperator(CHAR16 *Argument) {
  for (const OPERATOR_WORD &Candidate : kOperators) {
    // Each candidate begins again at the start of the argument, as a match moves the cursor.
    CHAR16 *Cursor = Argument;
    if (StartsWith(&Cursor, Candidate.Word)) {
      return Candidate.Operator;
    }
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_IF_NO_OPERATOR, gShellLevel1HiiHandle, Argument);
  return IfOperator::None;
}

// A minus sign is handled by wrapping around: -5 becomes 2^64 - 5, which reads as -5 once cast to
// INT64 but as a huge number when unsigned. Compare passes only text that ShellIsValidNumber has
// accepted.
UINT64 NumberValue(CONST CHAR16 *Text) {
  UINT64 Value = 0;
  if (Text[0] == u'-') {
    ShellTextToUint64(Text + 1, &Value, FALSE, FALSE);
    return UINT64(0) - Value;
  }
  ShellTextToUint64(Text, &Value, FALSE, FALSE);
  return Value;
}

// T decides whether the order is signed, which is why plain and U operators can share their cases.
template <typename T>
bool Holds(IfOperator Operator, T First, T Second) {
  switch (Operator) {
    case IfOperator::Greater:
    case IfOperator::UGreater:
      return First > Second;
    case IfOperator::Less:
    case IfOperator::ULess:
      return First < Second;
    case IfOperator::Equal:
      return First == Second;
    case IfOperator::NotEqual:
      return First != Second;
    case IfOperator::GreaterEqual:
    case IfOperator::UGreaterEqual:
      return First >= Second;
    case IfOperator::LessEqual:
    case IfOperator::ULessEqual:
      return First <= Second;
    case IfOperator::None:
      break;
  }
  return false;
}

bool IsUnsigned(IfOperator Operator) {
  return Operator == IfOperator::UGreater || Operator == IfOperator::ULess || Operator == IfOperator::UGreaterEqual ||
         Operator == IfOperator::ULessEqual;
}

bool Compare(CONST CHAR16 *First, IfOperator Operator, CONST CHAR16 *Second, IF_OPTIONS Options) {
  if (!Options.ForceString && ShellIsValidNumber(First, FALSE) && ShellIsValidNumber(Second, FALSE)) {
    const UINT64 A = NumberValue(First);
    const UINT64 B = NumberValue(Second);
    // With -1 and 1, gt is false but ugt is true. Equality needs no unsigned form, because equal
    // bits are equal either way.
    return IsUnsigned(Operator) ? Holds(Operator, A, B) : Holds(Operator, INT64(A), INT64(B));
  }
  // The sign of Order tells how the strings stand, so comparing it with 0 answers the operator. As
  // numbers 10 gt 9 holds; as strings it doesn't, because 1 sorts before 9. StriColl needs the
  // collation that Level1InScript sets up before a condition is evaluated.
  const INTN Order = Options.CaseInsensitive ? gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(First),
                                                                         const_cast<CHAR16 *>(Second))
                                             : StrCompare(First, Second);
  return Holds(Operator, Order, INTN(0));
}

// Every part is analysed, so each malformed one is named.
bool EvaluateComparison(CHAR16 **Argv, UINTN Start, UINTN End, IF_OPTIONS Options, BOOLEAN *Value) {
  if (End - Start < 3) {
    SyntaxAnalyzing(Argv[Start]);
    return false;
  }
  CHAR16 FirstText[kItemLength];
  CHAR16 SecondText[kItemLength];
  CONST CHAR16 *First = TakeItem(Argv, Start, End, 0, FirstText);
  const IfOperator Operator = FindOperator(Argv[Start + 1]);
  CONST CHAR16 *Second = TakeItem(Argv, Start, End, 2, SecondText);
  const bool Complete = First != nullptr && Operator != IfOperator::None && Second != nullptr;
  if (Complete) {
    *Value = Compare(First, Operator, Second, Options);
  }
  return Complete;
}

}  // namespace

BOOLEAN IfEvaluateStatement(IN CHAR16 **Argv, IN UINTN Start, IN UINTN End, IN IF_OPTIONS Options, OUT BOOLEAN *Value) {
  CHAR16 *Cursor = Argv[Start];
  // The not covers this one statement: not P and Q negates P alone.
  const bool Negate = StartsWith(&Cursor, u"not");
  Start += Negate ? 1 : 0;
  BOOLEAN Result = FALSE;
  bool Sound = true;
  // A lone not leaves Start equal to End. It is sent to the comparison, which rejects it for
  // having too few arguments and names Argv[Start], the joining word that ended the statement.
  switch (Start < End ? EvaluateFunction(Argv, Start, End, &Result) : FunctionResult::NotAFunction) {
    case FunctionResult::Value:
      break;
    case FunctionResult::Error:
      Sound = false;
      break;
    case FunctionResult::NotAFunction:
      Sound = EvaluateComparison(Argv, Start, End, Options, &Result);
      break;
  }
  *Value = Negate ? !Result : Result;
  // After FALSE the contents of *Value mean nothing, even though it has been written.
  return Sound;
}
