#include "ShellParametersProtocol.h"

#include <Internal/ShellPool.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

constexpr CHAR16 kEscape = u'^';
constexpr CHAR16 kQuote = u'"';
constexpr UINTN kKeptSpans = 16;

BOOLEAN InSet(CHAR16 Char, CONST CHAR16 *Set) {
  for (; *Set != u'\0'; ++Set) {
    if (*Set == Char) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN IsBlankOrTab(CHAR16 Char) {
  return Char == u' ' || Char == u'\t';
}

// The Length characters of a parameter at Start as a string in Out, Literal as written, else with each '^'
// gone and the character after it kept as it is, and quotes gone when asked.
VOID CopyParameter(CHAR16 *Out, CONST CHAR16 *Start, UINTN Length, BOOLEAN StripQuotes, bool Literal) {
  CONST CHAR16 *End = Start + Length;
  for (CONST CHAR16 *In = Start; In != End; ++In) {
    if (Literal) {
      *Out++ = *In;
    } else if (*In == kEscape) {
      if (In + 1 == End) {
        break;
      }
      *Out++ = *++In;
    } else if (*In != kQuote || !StripQuotes) {
      *Out++ = *In;
    }
  }
  *Out = u'\0';
}

// The first character at or after Text that IsMember takes and no '^' escapes, else Text's end.
template <typename Member>
CONST CHAR16 *FirstMemberOrEnd(CONST CHAR16 *Text, Member &&IsMember) {
  CONST CHAR16 *Cursor = Text;
  for (; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == kEscape && Cursor[1] != u'\0') {
      ++Cursor;
    } else if (IsMember(*Cursor)) {
      break;
    }
  }
  return Cursor;
}

CONST CHAR16 *BlankOrQuote(CONST CHAR16 *Text) {
  return FirstMemberOrEnd(Text, [](CHAR16 Char) { return Char == u' ' || Char == kQuote; });
}

// Where the parameter starting at Start ends: the first unescaped blank outside quotes, or the text's end.
EFI_STATUS FindParameterEnd(CONST CHAR16 *Start, CONST CHAR16 **End) {
  CONST CHAR16 *Found = BlankOrQuote(Start);
  while (*Found == kQuote) {
    CONST CHAR16 *Partner = FirstMemberOrEnd(Found + 1, [](CHAR16 Char) { return Char == kQuote; });
    if (*Partner == u'\0') {
      return EFI_NOT_FOUND;
    }
    Found = BlankOrQuote(Partner + 1);
  }
  *End = Found;
  return EFI_SUCCESS;
}

// Where each parameter of Line starts and ends, in order; EFI_INVALID_PARAMETER for a quote without partner,
// wherever it is.
template <typename Visit>
EFI_STATUS WalkParameters(CONST CHAR16 *Line, Visit &&Take) {
  for (CONST CHAR16 *Walker = Line; *Walker != u'\0';) {
    CONST CHAR16 *Start = Walker;
    while (*Start == u' ') {
      ++Start;
    }
    CONST CHAR16 *End = nullptr;
    if (*Start == u'\0' || EFI_ERROR(FindParameterEnd(Start, &End))) {
      return EFI_INVALID_PARAMETER;
    }
    Take(Start, End);
    Walker = End;
  }
  return EFI_SUCCESS;
}

// One pool block holds the vector and, behind it, the text of every parameter, so a line costs a single
// allocation and a single free however many parameters it has.
CHAR16 **NewVector(UINTN Count, UINTN TextLength, CHAR16 **Text) {
  CHAR16 **Vector = static_cast<CHAR16 **>(PoolAlloc((Count * sizeof(CHAR16 *)) + (TextLength * sizeof(CHAR16))));
  *Text = Vector != nullptr ? reinterpret_cast<CHAR16 *>(Vector + Count) : nullptr;
  return Vector;
}

EFI_STATUS Split(CONST CHAR16 *CommandLine, BOOLEAN StripQuotes, bool Literal, CHAR16 ***Argv, UINTN *Argc) {
  ASSERT(Argv != nullptr && Argc != nullptr);
  *Argv = nullptr;
  *Argc = 0;
  if (CommandLine == nullptr || CommandLine[0] == u'\0') {
    return EFI_SUCCESS;
  }
  // Most lines come trimmed; only one with a blank or a tab at an end is trimmed, in a copy.
  const UINTN Length = StrLen(CommandLine);
  const bool Trimmed = !IsBlankOrTab(CommandLine[0]) && !IsBlankOrTab(CommandLine[Length - 1]);
  const ShellShortBuffer Work(Trimmed ? 0 : Length);
  CONST CHAR16 *Line = CommandLine;
  if (!Trimmed) {
    CHAR16 *Copy = Work.Text;
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    CopyMem(Copy, CommandLine, (Length + 1) * sizeof(CHAR16));
    ShellTrimBlanks(&Copy);
    Line = Copy;
  }
  // The first walk sizes the block and keeps where the parameters of a usual line are; only a line with more
  // of them is walked a second time to fill it.
  struct SPAN {
    CONST CHAR16 *Start;
    CONST CHAR16 *End;
  } Spans[kKeptSpans];
  UINTN Count = 0;
  UINTN TextLength = 0;
  EFI_STATUS Status = WalkParameters(Line, [&](CONST CHAR16 *Start, CONST CHAR16 *End) {
    if (Count < kKeptSpans) {
      Spans[Count] = {Start, End};
    }
    ++Count;
    TextLength += UINTN(End - Start) + 1;
  });
  if (EFI_ERROR(Status) || Count == 0) {
    return Status;
  }
  CHAR16 *Text = nullptr;
  CHAR16 **Vector = NewVector(Count, TextLength, &Text);
  if (Vector == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN Filled = 0;
  auto Fill = [&](CONST CHAR16 *Start, CONST CHAR16 *End) {
    const UINTN Length = UINTN(End - Start);
    CopyParameter(Text, Start, Length, StripQuotes, Literal);
    Vector[Filled++] = Text;
    Text += Length + 1;
  };
  if (Count <= kKeptSpans) {
    for (UINTN Index = 0; Index < Count; ++Index) {
      Fill(Spans[Index].Start, Spans[Index].End);
    }
  } else {
    WalkParameters(Line, Fill);
  }
  *Argv = Vector;
  *Argc = Filled;
  return EFI_SUCCESS;
}

}  // namespace

// Nearly every set has one or two members, which are compared directly instead of walking the set.
CONST CHAR16 *ShellFindFirstOf(IN CONST CHAR16 *Text, IN CONST CHAR16 *Set) {
  CONST CHAR16 *Found = nullptr;
  if (Set[0] != u'\0' && (Set[1] == u'\0' || Set[2] == u'\0')) {
    const CHAR16 First = Set[0];
    const CHAR16 Second = Set[1] != u'\0' ? Set[1] : Set[0];
    Found = FirstMemberOrEnd(Text, [&](CHAR16 Char) { return Char == First || Char == Second; });
  } else {
    Found = FirstMemberOrEnd(Text, [&](CHAR16 Char) { return InSet(Char, Set); });
  }
  return *Found != u'\0' ? Found : nullptr;
}

EFI_STATUS ShellTrimBlanks(IN OUT CHAR16 **Text) {
  if (Text == nullptr || *Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR16 *Start = *Text;
  while (IsBlankOrTab(*Start)) {
    ++Start;
  }
  UINTN Length = 0;
  while (Start[Length] != u'\0') {
    ++Length;
  }
  while (Length > 0 && IsBlankOrTab(Start[Length - 1])) {
    --Length;
  }
  if (Start != *Text) {
    CopyMem(*Text, Start, Length * sizeof(CHAR16));
  }
  (*Text)[Length] = u'\0';
  return EFI_SUCCESS;
}

EFI_STATUS ShellTakeParameter(IN OUT CONST CHAR16 **Walker, IN OUT CHAR16 *Parameter, IN UINTN ParameterSize,
                              IN BOOLEAN StripQuotes) {
  if (Walker == nullptr || *Walker == nullptr || Parameter == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR16 *Start = *Walker;
  while (*Start == u' ') {
    ++Start;
  }
  if (*Start == u'\0') {
    *Walker = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR16 *End = nullptr;
  if (EFI_ERROR(FindParameterEnd(Start, &End))) {
    *Walker = nullptr;
    return EFI_NOT_FOUND;
  }
  const UINTN Length = UINTN(End - Start);
  if ((Length + 1) * sizeof(CHAR16) > ParameterSize) {
    return EFI_BUFFER_TOO_SMALL;
  }
  CopyParameter(Parameter, Start, Length, StripQuotes, false);
  *Walker = End;
  return EFI_SUCCESS;
}

EFI_STATUS ShellSplitCommandLine(IN CONST CHAR16 *CommandLine OPTIONAL, IN BOOLEAN StripQuotes, OUT CHAR16 ***Argv,
                                 OUT UINTN *Argc) {
  return Split(CommandLine, StripQuotes, false, Argv, Argc);
}

EFI_STATUS ShellSplitLiterally(IN CONST CHAR16 *CommandLine OPTIONAL, OUT CHAR16 ***Argv, OUT UINTN *Argc) {
  return Split(CommandLine, FALSE, true, Argv, Argc);
}

EFI_STATUS ShellReplaceFirstArgument(IN OUT CHAR16 ***Argv, IN OUT UINTN *Argc, IN CONST CHAR16 *First) {
  const UINTN Count = *Argc > 0 ? *Argc : 1;
  UINTN TextLength = StrLen(First) + 1;
  for (UINTN Index = 1; Index < Count; ++Index) {
    TextLength += StrLen((*Argv)[Index]) + 1;
  }
  CHAR16 *Text = nullptr;
  CHAR16 **Vector = NewVector(Count, TextLength, &Text);
  if (Vector == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Count; ++Index) {
    CONST CHAR16 *Argument = Index == 0 ? First : (*Argv)[Index];
    const UINTN Size = StrSize(Argument);
    CopyMem(Text, Argument, Size);
    Vector[Index] = Text;
    Text += Size / sizeof(CHAR16);
  }
  ShellFreeArguments(*Argv);
  *Argv = Vector;
  *Argc = Count;
  return EFI_SUCCESS;
}

VOID ShellFreeArguments(IN CHAR16 **Argv OPTIONAL) {
  ShellFreeIfSet(Argv);
}

EFI_STATUS ShellReplaceArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN CONST CHAR16 *CommandLine,
                                 IN BOOLEAN StripQuotes, OUT CHAR16 ***OldArgv, OUT UINTN *OldArgc) {
  ASSERT(ShellParameters != nullptr && OldArgv != nullptr && OldArgc != nullptr);
  *OldArgv = ShellParameters->Argv;
  *OldArgc = ShellParameters->Argc;
  return ShellSplitCommandLine(CommandLine, StripQuotes, &ShellParameters->Argv, &ShellParameters->Argc);
}

VOID ShellPutBackArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN OUT CHAR16 ***OldArgv,
                           IN OUT UINTN *OldArgc) {
  ASSERT(ShellParameters != nullptr && OldArgv != nullptr && OldArgc != nullptr);
  ShellFreeArguments(ShellParameters->Argv);
  ShellParameters->Argv = *OldArgv;
  ShellParameters->Argc = *OldArgc;
  *OldArgv = nullptr;
  *OldArgc = 0;
}
