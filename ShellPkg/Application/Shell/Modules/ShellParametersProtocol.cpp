#include "ShellParametersProtocol.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>

namespace {

constexpr CHAR16 kEscape = u'^';
constexpr CHAR16 kQuote = u'"';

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

// In a copied parameter: '^' goes and the character after it stays as it is; quotes go when asked.
VOID Unescape(CHAR16 *Parameter, BOOLEAN StripQuotes) {
  CHAR16 *Out = Parameter;
  for (CONST CHAR16 *In = Parameter; *In != u'\0'; ++In) {
    if (*In == kEscape) {
      if (In[1] == u'\0') {
        break;
      }
      *Out++ = *++In;
    } else if (*In != kQuote || !StripQuotes) {
      *Out++ = *In;
    }
  }
  *Out = u'\0';
}

// Where the parameter starting at Start ends: the first unescaped blank outside quotes, or the text's end.
EFI_STATUS FindParameterEnd(CONST CHAR16 *Start, CONST CHAR16 **End) {
  CONST CHAR16 *Found = ShellFindFirstOf(Start, u" \"");
  while (Found != nullptr && *Found == kQuote) {
    CONST CHAR16 *Partner = ShellFindFirstOf(Found + 1, u"\"");
    if (Partner == nullptr) {
      return EFI_NOT_FOUND;
    }
    Found = ShellFindFirstOf(Partner + 1, u" \"");
  }
  *End = Found != nullptr ? Found : Start + StrLen(Start);
  return EFI_SUCCESS;
}

// The next parameter; Literal keeps it exactly as written, quotes and '^' included.
EFI_STATUS TakeNext(CONST CHAR16 **Walker, CHAR16 *Parameter, UINTN ParameterSize, BOOLEAN StripQuotes, bool Literal) {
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
  CopyMem(Parameter, Start, Length * sizeof(CHAR16));
  Parameter[Length] = u'\0';
  if (!Literal) {
    Unescape(Parameter, StripQuotes);
  }
  *Walker = End;
  return EFI_SUCCESS;
}

// Walks the line the way the fill will, so that the vector can be sized first.
UINTN CountParameters(CONST CHAR16 *Line, CHAR16 *Buffer, UINTN BufferSize) {
  UINTN Count = 0;
  for (CONST CHAR16 *Walker = Line; Walker != nullptr && *Walker != u'\0'; ++Count) {
    if (EFI_ERROR(TakeNext(&Walker, Buffer, BufferSize, TRUE, false))) {
      break;
    }
  }
  return Count;
}

EFI_STATUS FillParameters(CONST CHAR16 *Line, CHAR16 *Buffer, UINTN BufferSize, BOOLEAN StripQuotes, bool Literal,
                          CHAR16 **Argv, UINTN Capacity, UINTN *Filled) {
  for (CONST CHAR16 *Walker = Line; Walker != nullptr && *Walker != u'\0';) {
    // The count walk stopped where this one fails, so a failure or an overrun means the line is bad.
    if (EFI_ERROR(TakeNext(&Walker, Buffer, BufferSize, StripQuotes, Literal)) || *Filled == Capacity) {
      return EFI_INVALID_PARAMETER;
    }
    Argv[*Filled] = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Buffer), Buffer));
    if (Argv[*Filled] == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    ++*Filled;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Split(CONST CHAR16 *CommandLine, BOOLEAN StripQuotes, bool Literal, CHAR16 ***Argv, UINTN *Argc) {
  ASSERT(Argv != nullptr && Argc != nullptr);
  *Argv = nullptr;
  *Argc = 0;
  if (CommandLine == nullptr || CommandLine[0] == u'\0') {
    return EFI_SUCCESS;
  }
  // The trimmed copy of the line and the parameter buffer share one block: each line is split once.
  const UINTN Size = StrSize(CommandLine);
  CHAR16 *Line = static_cast<CHAR16 *>(PoolAlloc(2 * Size));
  CHAR16 *Buffer = Line != nullptr ? Line + (Size / sizeof(CHAR16)) : nullptr;
  if (Line != nullptr) {
    CopyMem(Line, CommandLine, Size);
  }
  EFI_STATUS Status = Line == nullptr ? EFI_OUT_OF_RESOURCES : ShellTrimBlanks(&Line);
  CHAR16 **Vector = nullptr;
  UINTN Filled = 0;
  if (!EFI_ERROR(Status)) {
    // With a count of 0 the fill still walks, so that a line that fails at once is reported.
    const UINTN Count = CountParameters(Line, Buffer, Size);
    Vector = Count == 0 ? nullptr : static_cast<CHAR16 **>(PoolAllocZero(Count * sizeof(CHAR16 *)));
    Status = (Count != 0 && Vector == nullptr)
                 ? EFI_OUT_OF_RESOURCES
                 : FillParameters(Line, Buffer, Size, StripQuotes, Literal, Vector, Count, &Filled);
  }
  if (Line != nullptr) {
    PoolFree(Line);
  }
  if (EFI_ERROR(Status)) {
    ShellFreeArguments(Vector, Filled);
    return Status;
  }
  *Argv = Vector;
  *Argc = Filled;
  return EFI_SUCCESS;
}

}  // namespace

CONST CHAR16 *ShellFindFirstOf(IN CONST CHAR16 *Text, IN CONST CHAR16 *Set) {
  for (CONST CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == kEscape && Cursor[1] != u'\0') {
      ++Cursor;
    } else if (InSet(*Cursor, Set)) {
      return Cursor;
    }
  }
  return nullptr;
}

EFI_STATUS ShellTrimBlanks(IN OUT CHAR16 **Text) {
  if (Text == nullptr || *Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR16 *Start = *Text;
  while (IsBlankOrTab(*Start)) {
    ++Start;
  }
  UINTN Length = StrLen(Start);
  while (Length > 0 && IsBlankOrTab(Start[Length - 1])) {
    --Length;
  }
  CopyMem(*Text, Start, Length * sizeof(CHAR16));
  (*Text)[Length] = u'\0';
  return EFI_SUCCESS;
}

EFI_STATUS ShellTakeParameter(IN OUT CONST CHAR16 **Walker, IN OUT CHAR16 *Parameter, IN UINTN ParameterSize,
                              IN BOOLEAN StripQuotes) {
  return TakeNext(Walker, Parameter, ParameterSize, StripQuotes, false);
}

EFI_STATUS ShellSplitCommandLine(IN CONST CHAR16 *CommandLine OPTIONAL, IN BOOLEAN StripQuotes, OUT CHAR16 ***Argv,
                                 OUT UINTN *Argc) {
  return Split(CommandLine, StripQuotes, false, Argv, Argc);
}

EFI_STATUS ShellSplitLiterally(IN CONST CHAR16 *CommandLine OPTIONAL, OUT CHAR16 ***Argv, OUT UINTN *Argc) {
  return Split(CommandLine, FALSE, true, Argv, Argc);
}

VOID ShellFreeArguments(IN CHAR16 **Argv OPTIONAL, IN UINTN Argc) {
  if (Argv == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < Argc; ++Index) {
    if (Argv[Index] != nullptr) {
      PoolFree(Argv[Index]);
    }
  }
  PoolFree(Argv);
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
  ShellFreeArguments(ShellParameters->Argv, ShellParameters->Argc);
  ShellParameters->Argv = *OldArgv;
  ShellParameters->Argc = *OldArgc;
  *OldArgv = nullptr;
  *OldArgc = 0;
}
