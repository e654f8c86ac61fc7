#include "ShellExpand.h"

#include <Internal/ShellPool.h>
#include <Internal/ShellText.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "EscapeScan.h"
#include "ShellParametersProtocol.h"

namespace {

constexpr CONST CHAR16 kHelpPrefix[] = u"help ";

// The old line goes in every case, so that a failed step leaves nothing for the caller to free.
EFI_STATUS TakeLine(CHAR16 **Line, CHAR16 *New) {
  PoolFree(*Line);
  *Line = New;
  return New != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// A pool string of Head followed by Tail.
CHAR16 *Joined(CONST CHAR16 *Head, UINTN HeadLength, CONST CHAR16 *Tail) {
  CHAR16 *Text = static_cast<CHAR16 *>(PoolAlloc((HeadLength * sizeof(CHAR16)) + StrSize(Tail)));
  if (Text != nullptr) {
    CopyMem(Text, Head, HeadLength * sizeof(CHAR16));
    CopyMem(Text + HeadLength, Tail, StrSize(Tail));
  }
  return Text;
}

// Only the first word is looked up, once, and a registered command outranks an alias of its name.
EFI_STATUS ExpandAlias(CHAR16 **Line) {
  CONST CHAR16 *Blank = ShellFindChar(*Line, u' ');
  const UINTN WordLength = Blank != nullptr ? UINTN(Blank - *Line) : StrLen(*Line);
  const ShellTextCopy Word(*Line, WordLength);
  if (Word.Text == nullptr) {
    return TakeLine(Line, nullptr);
  }
  CONST CHAR16 *Alias =
      ShellCommandIsRegistered(Word.Text) ? nullptr : gShellProtocolInstance->GetAlias(Word.Text, nullptr);
  if (Alias == nullptr) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = TakeLine(Line, Joined(Alias, StrLen(Alias), Blank != nullptr ? Blank : u""));
  return EFI_ERROR(Status) ? Status : ShellTrimBlanks(Line);
}

// Every unescaped Target in *Line becomes Value. The buffer is sized for the text as it stands, so a value
// that brought in further references cannot overrun it.
EFI_STATUS ReplaceAll(CHAR16 **Line, CONST CHAR16 *Target, CONST CHAR16 *Value) {
  UINTN Length = 0;
  const UINTN Count = ShellCountUnescaped(*Line, Target, &Length);
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  const UINTN Size = (Length + 1 + (Count * StrLen(Value))) * sizeof(CHAR16);
  CHAR16 *Replaced = static_cast<CHAR16 *>(PoolAlloc(Size));
  if (Replaced != nullptr) {
    ASSERT_EFI_ERROR(ShellStrCopyReplace(*Line, Replaced, Size, Target, Value, TRUE));
  }
  return TakeLine(Line, Replaced);
}

UINTN LongestName(CONST CHAR16 *Names) {
  UINTN Longest = 0;
  for (CONST CHAR16 *Name = Names; *Name != u'\0'; Name += StrLen(Name) + 1) {
    Longest = StrLen(Name) > Longest ? StrLen(Name) : Longest;
  }
  return Longest;
}

// A %name% reference needs two '%'; a line with fewer cannot name a variable.
bool MayHoldReference(CONST CHAR16 *Line) {
  CONST CHAR16 *First = ShellFindFirstOf(Line, u"%");
  return First != nullptr && ShellFindFirstOf(First + 1, u"%") != nullptr;
}

// Names come from the shell's own list in its order; the shell protocol answers NULL when it has none.
EFI_STATUS ExpandEnvironment(CHAR16 **Line) {
  if (!MayHoldReference(*Line)) {
    return EFI_SUCCESS;
  }
  CONST CHAR16 *Names = gShellProtocolInstance->GetEnv(nullptr);
  if (Names == nullptr) {
    return EFI_SUCCESS;
  }
  const UINTN ReferenceLength = LongestName(Names) + 2;
  CHAR16 *Reference = static_cast<CHAR16 *>(PoolAlloc((ReferenceLength + 1) * sizeof(CHAR16)));
  if (Reference == nullptr) {
    return TakeLine(Line, nullptr);
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (CONST CHAR16 *Name = Names; !EFI_ERROR(Status) && *Name != u'\0'; Name += StrLen(Name) + 1) {
    const UINTN NameLength = StrLen(Name);
    Reference[0] = u'%';
    CopyMem(Reference + 1, Name, NameLength * sizeof(CHAR16));
    Reference[NameLength + 1] = u'%';
    Reference[NameLength + 2] = u'\0';
    if (ShellStrStrUnescaped(*Line, Reference) == nullptr) {
      continue;
    }
    if (CONST CHAR16 *Value = gShellProtocolInstance->GetEnv(Name); Value != nullptr) {
      Status = ReplaceAll(Line, Reference, Value);
    }
  }
  PoolFree(Reference);
  return Status;
}

EFI_STATUS ExpandLoopVariables(CHAR16 **Line) {
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  if (Script == nullptr) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  ShellForEach<SHELL_ALIAS_ENTRY>(&Script->LoopVariables, [&](SHELL_ALIAS_ENTRY *Variable) {
    if (!EFI_ERROR(Status)) {
      Status = ReplaceAll(Line, Variable->Alias, Variable->CommandString);
    }
  });
  return Status;
}

bool IsReferenceName(CONST CHAR16 *Start, CONST CHAR16 *End) {
  if (Start == End || (*Start >= u'0' && *Start <= u'9')) {
    return false;
  }
  for (CONST CHAR16 *Cursor = Start; Cursor != End; ++Cursor) {
    const CHAR16 C = *Cursor;
    if (!((C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'_')) {
      return false;
    }
  }
  return true;
}

// %name% references left over name nothing and go; positional parameters, "%%", references that span a
// double quote and text after a quote without a partner are left as they are.
VOID RemoveUnresolved(CHAR16 *Line) {
  for (CHAR16 *Cursor = Line;;) {
    CHAR16 *Open = const_cast<CHAR16 *>(ShellStrStrUnescaped(Cursor, u"%"));
    CHAR16 *Close = Open != nullptr ? const_cast<CHAR16 *>(ShellStrStrUnescaped(Open + 1, u"%")) : nullptr;
    if (Close == nullptr) {
      return;
    }
    CHAR16 *Quote = const_cast<CHAR16 *>(ShellStrStrUnescaped(Cursor, u"\""));
    if (Quote != nullptr && Quote < Open) {
      CHAR16 *Partner = const_cast<CHAR16 *>(ShellStrStrUnescaped(Quote + 1, u"\""));
      if (Partner == nullptr) {
        return;
      }
      Cursor = Partner < Open ? Partner + 1 : Open;
    } else if (Quote != nullptr && Quote < Close) {
      Cursor = Quote;
    } else if (!IsReferenceName(Open + 1, Close)) {
      Cursor = Close + 1;
    } else {
      CopyMem(Open, Close + 1, StrSize(Close + 1));
      Cursor = Open;
    }
  }
}

VOID RestoreEscapedPercents(CHAR16 *Line) {
  for (CHAR16 *Cursor = Line; *Cursor != u'\0'; ++Cursor) {
    if (Cursor[0] == u'^' && Cursor[1] == u'%') {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
    }
  }
}

// A parameter that starts with "-?" turns the whole line, "-?" included, into the arguments of help.
EFI_STATUS ExpandHelpRequest(CHAR16 **Line) {
  if (ShellFindChar(*Line, u'?') == nullptr) {
    return EFI_SUCCESS;
  }
  const UINTN Size = StrSize(*Line);
  CHAR16 *Parameter = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (Parameter == nullptr) {
    return TakeLine(Line, nullptr);
  }
  bool Help = false;
  for (CONST CHAR16 *Walker = *Line; !Help && Walker != nullptr && *Walker != u'\0';) {
    if (EFI_ERROR(ShellTakeParameter(&Walker, Parameter, Size, TRUE))) {
      break;
    }
    Help = StrnCompare(Parameter, u"-?", 2) == 0;
  }
  PoolFree(Parameter);
  if (!Help) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = TakeLine(Line, Joined(kHelpPrefix, StrLen(kHelpPrefix), *Line));
  return EFI_ERROR(Status) ? Status : ShellTrimBlanks(Line);
}

}  // namespace

EFI_STATUS ShellExpandCommandLine(IN OUT CHAR16 **CmdLine) {
  ASSERT(CmdLine != nullptr && *CmdLine != nullptr);
  ShellTrimBlanks(CmdLine);
  EFI_STATUS Status = ExpandAlias(CmdLine);
  if (!EFI_ERROR(Status)) {
    Status = ExpandEnvironment(CmdLine);
  }
  if (!EFI_ERROR(Status)) {
    Status = ExpandLoopVariables(CmdLine);
  }
  if (!EFI_ERROR(Status)) {
    RemoveUnresolved(*CmdLine);
    RestoreEscapedPercents(*CmdLine);
    ShellTrimBlanks(CmdLine);
    Status = ExpandHelpRequest(CmdLine);
  }
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(*CmdLine);
    *CmdLine = nullptr;
  }
  return Status;
}
