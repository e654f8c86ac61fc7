/*
 * Cuts a command line into a vector of pool strings and swaps such vectors in and out of a shell
 * parameters protocol. Split walks a trimmed copy of the line twice, once to count and once to
 * fill. TakeNext does each step: ParameterBounds finds the parameter, and Unescape then edits the
 * copy unless the literal form is wanted. A walker pointer carries the position between steps and
 * becomes NULL when no usable parameter is left. ShellReplaceArguments hands the old vector to its
 * caller, who must later give it to ShellPutBackArguments.
 */
#include "ShellParameters.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

namespace {

bool InSet(CHAR16 Char, CONST CHAR16 *Set) {
  for (; *Set != u'\0'; ++Set) {
    if (*Set == Char) {
      return true;
    }
  }
  return false;
}

// In the copied parameter: '^' takes the next character literally; quotes go when StripQuotes.
VOID Unescape(CHAR16 *Parameter, BOOLEAN StripQuotes) {
  for (CHAR16 *Cursor = Parameter; *Cursor != u'\0';) {
    // The tail, with its NUL, moves left over the '^' and the cursor then steps past the character
    // it protected, so "a^^b" becomes "a^b" and an escaped quote survives. A '^' at the very end
    // just goes, and the cursor must then stay on the NUL.
    if (*Cursor == u'^') {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
      if (*Cursor != u'\0') {
        ++Cursor;
      }
    } else if (*Cursor == u'"' && StripQuotes) {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
    } else {
      ++Cursor;
    }
  }
}

}  // namespace

CONST CHAR16 *ShellFindFirstOf(IN CONST CHAR16 *Text, IN CONST CHAR16 *Set) {
  for (CONST CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    // An escaped character is jumped over: in "a^|b|c" a search for '|' stops at index 4, not 2. A
    // '^' with nothing after it is tested like any other character.
    if (*Cursor == u'^' && Cursor[1] != u'\0') {
      ++Cursor;
    } else if (InSet(*Cursor, Set)) {
      return Cursor;
    }
  }
  return nullptr;
}

EFI_STATUS ShellTrimBlanks(IN OUT CHAR16 **Text) {
  ASSERT(Text != nullptr && *Text != nullptr);
  CHAR16 *Start = *Text;
  while (*Start == u' ' || *Start == u'\t') {
    ++Start;
  }
  // The text moves rather than the pointer, so a caller can still free *Text.
  CopyMem(*Text, Start, StrSize(Start));
  for (UINTN Length = StrLen(*Text); Length > 0 && ((*Text)[Length - 1] == u' ' || (*Text)[Length - 1] == u'\t');
       --Length) {
    (*Text)[Length - 1] = u'\0';
  }
  return EFI_SUCCESS;
}

namespace {

// Where the next parameter starts and ends: at the first blank outside quotes that no '^' escapes.
EFI_STATUS ParameterBounds(CONST CHAR16 **Walker, CONST CHAR16 **Start, CONST CHAR16 **End) {
  *Start = *Walker;
  while (**Start == u' ') {
    ++*Start;
  }
  if (**Start == u'\0') {
    *Walker = nullptr;
    return EFI_INVALID_PARAMETER;
  }
  *End = ShellFindFirstOf(*Start, u" \"");
  // Each quote met jumps to its partner and the search goes on behind it, so in a"b c"d e the
  // first parameter is a"b c"d. An opening quote without a partner ends the walk.
  while (*End != nullptr && **End == u'"') {
    CONST CHAR16 *Partner = ShellFindFirstOf(*End + 1, u"\"");
    if (Partner == nullptr) {
      *Walker = nullptr;
      return EFI_NOT_FOUND;
    }
    *End = ShellFindFirstOf(Partner + 1, u" \"");
  }
  if (*End == nullptr) {
    *End = *Start + StrLen(*Start);
  }
  *Walker = *End;
  return EFI_SUCCESS;
}

// Copies the next parameter; Literal keeps it exactly as written, quotes and '^' included.
EFI_STATUS TakeNext(CONST CHAR16 **Walker, CHAR16 *Parameter, UINTN ParameterSize, BOOLEAN StripQuotes,
                    bool Literal) {
  if (Walker == nullptr || *Walker == nullptr || Parameter == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST CHAR16 *Start = nullptr;
  CONST CHAR16 *End = nullptr;
  const EFI_STATUS Status = ParameterBounds(Walker, &Start, &End);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // ParameterSize counts bytes, StrnCopyS characters. The buffer must hold the raw text with its
  // quotes and '^', since they go only after the copy.
  StrnCopyS(Parameter, ParameterSize / sizeof(CHAR16), Start, UINTN(End - Start));
  if (!Literal) {
    Unescape(Parameter, StripQuotes);
  }
  return EFI_SUCCESS;
}

EFI_STATUS Split(CONST CHAR16 *CommandLine, BOOLEAN StripQuotes, bool Literal, CHAR16 ***Argv, UINTN *Argc);

}  // namespace

EFI_STATUS ShellTakeParameter(IN OUT CONST CHAR16 **Walker, IN OUT CHAR16 *Parameter, IN UINTN ParameterSize,
                              IN BOOLEAN StripQuotes) {
  return TakeNext(Walker, Parameter, ParameterSize, StripQuotes, false);
}

namespace {

EFI_STATUS Split(CONST CHAR16 *CommandLine, BOOLEAN StripQuotes, bool Literal, CHAR16 ***Argv, UINTN *Argc) {
  ASSERT(Argv != nullptr && Argc != nullptr);
  *Argv = nullptr;
  *Argc = 0;
  if (CommandLine == nullptr || CommandLine[0] == u'\0') {
    return EFI_SUCCESS;
  }
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(CommandLine), CommandLine));
  CHAR16 *Buffer = static_cast<CHAR16 *>(PoolAllocZero(StrSize(CommandLine)));
  if (Copy == nullptr || Buffer == nullptr) {
    ShellFreeIfSet(Copy);
    ShellFreeIfSet(Buffer);
    return EFI_OUT_OF_RESOURCES;
  }
  const UINTN BufferSize = StrSize(CommandLine);
  ShellTrimBlanks(&Copy);
  UINTN Count = 0;
  for (CONST CHAR16 *Walker = Copy; Walker != nullptr && *Walker != u'\0'; ++Count) {
    // An error only ends the count here. The fill pass meets the same error and reports it: a "b
    // counts 1, then fails with EFI_INVALID_PARAMETER.
    if (EFI_ERROR(TakeNext(&Walker, Buffer, BufferSize, TRUE, Literal))) {
      break;
    }
  }
  EFI_STATUS Status = EFI_SUCCESS;
  // A line of blanks alone counts 0 and succeeds with a NULL vector. No NULL entry closes the
  // array, so Argc is its only bound.
  CHAR16 **Vector = Count == 0 ? nullptr : static_cast<CHAR16 **>(PoolAllocZero(Count * sizeof(CHAR16 *)));
  if (Count != 0 && Vector == nullptr) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  UINTN Filled = 0;
  for (CONST CHAR16 *Walker = Copy; !EFI_ERROR(Status) && Walker != nullptr && *Walker != u'\0';) {
    ZeroMem(Buffer, BufferSize);
    if (EFI_ERROR(TakeNext(&Walker, Buffer, BufferSize, StripQuotes, Literal))) {
      Status = EFI_INVALID_PARAMETER;
      break;
    }
    // The count walk stopped at the same place, so the fill never outruns it.
    if (Filled >= Count) {
      Status = EFI_INVALID_PARAMETER;
      break;
    }
    Vector[Filled] = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Buffer), Buffer));
    if (Vector[Filled] == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    ++Filled;
  }
  PoolFree(Copy);
  PoolFree(Buffer);
  if (EFI_ERROR(Status)) {
    ShellFreeArguments(Vector, Filled);
    return Status;
  }
  *Argv = Vector;
  *Argc = Filled;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ShellSplitCommandLine(IN CONST CHAR16 *CommandLine OPTIONAL, IN BOOLEAN StripQuotes, OUT CHAR16 ***Argv,
                                 OUT UINTN *Argc) {
  return Split(CommandLine, StripQuotes, false, Argv, Argc);
}

EFI_STATUS ShellSplitLiterally(IN CONST CHAR16 *CommandLine OPTIONAL, OUT CHAR16 ***Argv, OUT UINTN *Argc) {
  return Split(CommandLine, FALSE, true, Argv, Argc);
}

VOID ShellFreeArguments(IN CHAR16 **Argv, IN UINTN Argc) {
  if (Argv == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < Argc; ++Index) {
    ShellFreeIfSet(Argv[Index]);
  }
  PoolFree(Argv);
}

EFI_STATUS ShellReplaceArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN CONST CHAR16 *CommandLine,
                                 IN BOOLEAN StripQuotes, OUT CHAR16 ***OldArgv, OUT UINTN *OldArgc) {
  ASSERT(ShellParameters != nullptr);
  *OldArgv = ShellParameters->Argv;
  *OldArgc = ShellParameters->Argc;
  // The old vector is not freed. Split clears both outputs first, so a failure leaves the protocol
  // with NULL and 0, and the old arguments still have to be put back.
  return ShellSplitCommandLine(CommandLine, StripQuotes, &ShellParameters->Argv, &ShellParameters->Argc);
}

VOID ShellPutBackArguments(IN OUT EFI_SHELL_PARAMETERS_PROTOCOL *ShellParameters, IN OUT CHAR16 ***OldArgv,
                           IN OUT UINTN *OldArgc) {
  ASSERT(ShellParameters != nullptr && OldArgv != nullptr && OldArgc != nullptr);
  // The current vector's strings end here, so pointers taken from it must not be used afterwards.
  ShellFreeArguments(ShellParameters->Argv, ShellParameters->Argc);
  ShellParameters->Argv = *OldArgv;
  ShellParameters->Argc = *OldArgc;
  *OldArgv = nullptr;
  *OldArgc = 0;
}
