/*
 * Turns an argument vector into a list of entries and answers which flags were given, with what
 * values, and which words stand at which position. ShellArgsParseArgv goes through the words once,
 * checking them against the caller's table; a flag that takes values stays in Pending until it has
 * them, another flag comes or the words end, and then joins the package. A null Name marks an
 * entry as positional, and the lookups rely on it. The package owns its entries and their strings,
 * so a returned value is good only until ShellArgsFree.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellLib.h>
#include <Library/SortLib.h>

namespace {

constexpr UINTN kNoPosition = UINTN(-1);
// As a count of wanted values this is never decremented, so the flag goes on taking words until
// another flag or the end.
constexpr UINTN kUnlimited = UINTN(-1);

bool EqualsIgnoringCase(CONST CHAR16 *A, CONST CHAR16 *B) {
  // The comparison has the form of a sort callback and takes pointers to the string pointers.
  return CaseInsensitiveStringCompare(&A, &B) == 0;
}

// The first StrLen(Prefix) characters of Word, ignoring case.
bool StartsIgnoringCase(CONST CHAR16 *Word, CONST CHAR16 *Prefix) {
  const UINTN Length = StrLen(Prefix);
  if (StrLen(Word) < Length) {
    return false;
  }
  // The comparison works on whole strings, so the head of Word is copied and cut at Length. The
  // length check above guarantees that Length + 1 characters are there to copy, the NUL included.
  // When memory runs out, the word counts as not matching.
  CHAR16 *Head = static_cast<CHAR16 *>(PoolAllocCopy((Length + 1) * sizeof(CHAR16), Word));
  if (Head == nullptr) {
    return false;
  }
  Head[Length] = u'\0';
  const bool Equal = EqualsIgnoringCase(Head, Prefix);
  PoolFree(Head);
  return Equal;
}

// The table row a word is, or nullptr; "-?" and "-b" are plain flags whatever the table says.
constexpr SHELL_FLAG_ITEM kAlwaysPlain[] = {{u"-?", ShellFlagPlain}, {u"-b", ShellFlagPlain}};

CONST SHELL_FLAG_ITEM *FindRow(CONST SHELL_FLAG_ITEM *CheckList, CONST CHAR16 *Word) {
  for (const SHELL_FLAG_ITEM &Row : kAlwaysPlain) {
    if (StrCompare(Word, Row.Name) == 0) {
      return &Row;
    }
  }
  // The first matching row wins. A prefixed row also takes longer words, so a prefixed "-s" placed
  // above a plain "-sfo" would claim "-sfo" for itself.
  for (CONST SHELL_FLAG_ITEM *Row = CheckList; Row->Name != nullptr; ++Row) {
    if (Row->Kind == ShellFlagPrefixed) {
      if (StrnCompare(Word, Row->Name, StrLen(Row->Name)) == 0 || StartsIgnoringCase(Word, Row->Name)) {
        return Row;
      }
    } else if (EqualsIgnoringCase(Word, Row->Name)) {
      return Row;
    }
  }
  return nullptr;
}

// Copies both strings, so the entry does not depend on the caller's buffers. If either copy fails,
// whatever was allocated is freed and nullptr comes back.
SHELL_ARG_ENTRY *NewEntry(CONST CHAR16 *Name, SHELL_FLAG_KIND Kind, CONST CHAR16 *Value, UINTN Position) {
  SHELL_ARG_ENTRY *Entry = static_cast<SHELL_ARG_ENTRY *>(PoolAllocZero(sizeof(SHELL_ARG_ENTRY)));
  if (Entry == nullptr) {
    return nullptr;
  }
  Entry->Kind = Kind;
  Entry->Position = Position;
  Entry->Name = Name == nullptr ? nullptr : static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
  Entry->Value = Value == nullptr ? nullptr : static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Value), Value));
  if ((Name != nullptr && Entry->Name == nullptr) || (Value != nullptr && Entry->Value == nullptr)) {
    ShellFreeIfSet(Entry->Name);
    ShellFreeIfSet(Entry->Value);
    PoolFree(Entry);
    return nullptr;
  }
  return Entry;
}

// The flag entry still waiting for its values.
struct Pending {
  SHELL_ARG_ENTRY *Entry = nullptr;
  UINTN Wanted = 0;
  // Size of Entry->Value in bytes with its NUL, which the reallocation needs to know how much to
  // keep.
  UINTN ValueSize = 0;
};

// Hands the waiting entry to the package, even if it has fewer values than it wanted, and is
// harmless when nothing waits. Entries go in at the head, so a lookup meets the latest one first
// and a repeated flag answers with its last value.
VOID Flush(SHELL_ARG_PACKAGE *Package, Pending &Waiting) {
  if (Waiting.Entry != nullptr) {
    InsertEntryAtHead(Package, &Waiting.Entry->Link);
  }
  Waiting = {};
}

bool AppendValue(Pending &Waiting, CONST CHAR16 *Word) {
  SHELL_ARG_ENTRY *Entry = Waiting.Entry;
  if (Entry->Value == nullptr) {
    Entry->Value = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Word), Word));
    Waiting.ValueSize = StrSize(Word);
    return Entry->Value != nullptr;
  }
  // Room for both texts and the space between them. Adding "bc" (6 bytes) to "a" (4 bytes) gives 4
  // + 6 + 2 = 12 bytes, or 6 characters; "a bc" uses 5 of them, because both sizes count a NUL.
  const UINTN NewSize = Waiting.ValueSize + StrSize(Word) + sizeof(CHAR16);
  CHAR16 *Grown = static_cast<CHAR16 *>(PoolRealloc(Waiting.ValueSize, NewSize, Entry->Value));
  if (Grown == nullptr) {
    return false;
  }
  StrAppendS(Grown, NewSize / sizeof(CHAR16), u" ");
  StrAppendS(Grown, NewSize / sizeof(CHAR16), Word);
  // Replaced only once the reallocation has succeeded, so on failure the entry keeps its old value
  // for the clean-up to free.
  Entry->Value = Grown;
  Waiting.ValueSize = NewSize;
  return true;
}

UINTN WantedValues(SHELL_FLAG_KIND Kind) {
  switch (Kind) {
    case ShellFlagValue:
    case ShellFlagTimeValue:
      return 1;
    case ShellFlagTwoValues:
      return 2;
    case ShellFlagRestValues:
      return kUnlimited;
    default:
      return 0;
  }
}

EFI_STATUS Fail(SHELL_ARG_PACKAGE *Package, Pending &Waiting, EFI_STATUS Status, SHELL_ARG_PACKAGE **CheckPackage) {
  // The waiting entry is not in the package yet; putting it there first lets ShellArgsFree release
  // it with the rest.
  Flush(Package, Waiting);
  ShellArgsFree(Package);
  *CheckPackage = nullptr;
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI ShellArgsParseArgv(IN CONST SHELL_FLAG_ITEM *CheckList, OUT SHELL_ARG_PACKAGE **CheckPackage,
                                     OUT CHAR16 **ProblemParam OPTIONAL, IN CONST CHAR16 *CONST *Argv, IN UINTN Argc,
                                     IN BOOLEAN NumbersAreValues) {
  ASSERT(CheckList != nullptr && Argv != nullptr);
  SHELL_ARG_PACKAGE *Package = static_cast<SHELL_ARG_PACKAGE *>(PoolAllocZero(sizeof(SHELL_ARG_PACKAGE)));
  if (Package == nullptr) {
    *CheckPackage = nullptr;
    return EFI_OUT_OF_RESOURCES;
  }
  InitListHead(Package);
  Pending Waiting;
  // Counts positional words only. On a command line the command's name takes 0, so the arguments
  // begin at 1.
  UINTN NextPosition = 0;
  for (UINTN Index = 0; Index < Argc; ++Index) {
    CONST CHAR16 *Word = Argv[Index];
    if (Word == nullptr) {
      continue;
    }
    // The table is asked before anything else, so a word it knows is a flag even while an earlier
    // flag still wants values.
    if (CONST SHELL_FLAG_ITEM *Row = FindRow(CheckList, Word); Row != nullptr) {
      Flush(Package, Waiting);
      SHELL_ARG_ENTRY *Entry = NewEntry(Word, Row->Kind, nullptr, kNoPosition);
      if (Entry == nullptr) {
        return Fail(Package, Waiting, EFI_OUT_OF_RESOURCES, CheckPackage);
      }
      Waiting = {Entry, WantedValues(Row->Kind), 0};
      if (Waiting.Wanted == 0) {
        Flush(Package, Waiting);
      }
      continue;
    }
    const BOOLEAN TimeNumbers = Waiting.Entry != nullptr && Waiting.Entry->Kind == ShellFlagTimeValue;
    // A word that looks like a flag is never taken as a value, unless it is a signed number and
    // the caller lets numbers be values.
    if (Waiting.Wanted != 0 && !ShellArgIsFlag(Word, NumbersAreValues, TimeNumbers)) {
      if (!AppendValue(Waiting, Word)) {
        return Fail(Package, Waiting, EFI_OUT_OF_RESOURCES, CheckPackage);
      }
      // A flag with two values goes from 2 to 1 to 0 and joins the package at the second; the word
      // after that is positional.
      if (Waiting.Wanted != kUnlimited && --Waiting.Wanted == 0) {
        Flush(Package, Waiting);
      }
      continue;
    }
    if (!ShellArgIsFlag(Word, NumbersAreValues, FALSE)) {
      // ^-x, ^/x and ^+x give the values -x, /x and +x.
      const bool Escaped = Word[0] == u'^' && (Word[1] == u'-' || Word[1] == u'/' || Word[1] == u'+');
      // The caret kept the word from looking like a flag above and is dropped from the value here.
      SHELL_ARG_ENTRY *Entry = NewEntry(nullptr, ShellFlagPositional, Escaped ? Word + 1 : Word, NextPosition++);
      if (Entry == nullptr) {
        return Fail(Package, Waiting, EFI_OUT_OF_RESOURCES, CheckPackage);
      }
      InsertEntryAtHead(Package, &Entry->Link);
      continue;
    }
    // The word looks like a flag but is not in the table. The caller gets a pool copy of it to
    // name in a message and then has to free it.
    if (ProblemParam != nullptr) {
      *ProblemParam = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Word), Word));
    }
    return Fail(Package, Waiting, EFI_VOLUME_CORRUPTED, CheckPackage);
  }
  Flush(Package, Waiting);
  // Done only when the whole line has parsed, so a rejected command does not turn page breaks on.
  if (ShellArgsHasFlag(Package, u"-b") && gShellProtocolInstance != nullptr) {
    gShellProtocolInstance->EnablePageBreak();
  }
  *CheckPackage = Package;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellArgsParse(IN CONST SHELL_FLAG_ITEM *CheckList, OUT SHELL_ARG_PACKAGE **CheckPackage,
                                 OUT CHAR16 **ProblemParam OPTIONAL, IN BOOLEAN NumbersAreValues) {
  ASSERT(gShellParametersInstance != nullptr);
  // With no words at all the result is success and a null package, which the lookups below and
  // ShellArgsFree accept.
  if (gShellParametersInstance->Argc == 0) {
    *CheckPackage = nullptr;
    return EFI_SUCCESS;
  }
  return ShellArgsParseArgv(CheckList, CheckPackage, ProblemParam, gShellParametersInstance->Argv,
                            gShellParametersInstance->Argc, NumbersAreValues);
}

VOID EFIAPI ShellArgsFree(IN SHELL_ARG_PACKAGE *Package OPTIONAL) {
  if (Package == nullptr) {
    return;
  }
  while (!IsListEmpty(Package)) {
    // The cast relies on Link being the first member of the entry, as do the ones in the lookups.
    SHELL_ARG_ENTRY *Entry = reinterpret_cast<SHELL_ARG_ENTRY *>(GetFirstNode(Package));
    RemoveListEntry(&Entry->Link);
    ShellFreeIfSet(Entry->Name);
    ShellFreeIfSet(Entry->Value);
    PoolFree(Entry);
  }
  PoolFree(Package);
}

namespace {

// The entry a key names; for a prefixed flag *Rest is the text of its word behind the key.
SHELL_ARG_ENTRY *FindFlag(CONST SHELL_ARG_PACKAGE *Package, CONST CHAR16 *Key, CONST CHAR16 **Rest) {
  if (Package == nullptr || Key == nullptr) {
    return nullptr;
  }
  EFI_LIST_ENTRY *List = const_cast<SHELL_ARG_PACKAGE *>(Package);
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
    SHELL_ARG_ENTRY *Entry = reinterpret_cast<SHELL_ARG_ENTRY *>(Node);
    if (Entry->Name == nullptr) {
      continue;
    }
    if (Entry->Kind == ShellFlagPrefixed) {
      // A prefixed entry's Name is the whole word as typed: for "-sfoo" and the key "-s", *Rest
      // points at "foo" inside that name.
      if (StrnCompare(Entry->Name, Key, StrLen(Key)) == 0 || EqualsIgnoringCase(Key, Entry->Name)) {
        *Rest = Entry->Name + StrLen(Key);
        return Entry;
      }
    } else if (EqualsIgnoringCase(Key, Entry->Name)) {
      *Rest = Entry->Value;
      return Entry;
    }
  }
  return nullptr;
}

}  // namespace

BOOLEAN EFIAPI ShellArgsHasFlag(IN CONST SHELL_ARG_PACKAGE *Package, IN CONST CHAR16 *Key) {
  CONST CHAR16 *Rest = nullptr;
  return FindFlag(Package, Key, &Rest) != nullptr;
}

CONST CHAR16 *EFIAPI ShellArgsGetValue(IN CONST SHELL_ARG_PACKAGE *Package, IN CONST CHAR16 *Key) {
  CONST CHAR16 *Rest = nullptr;
  // nullptr stands both for an absent flag and for one given without a value; ShellArgsHasFlag
  // tells them apart.
  return FindFlag(Package, Key, &Rest) != nullptr ? Rest : nullptr;
}

CONST CHAR16 *EFIAPI ShellArgsGetPositional(IN CONST SHELL_ARG_PACKAGE *Package, IN UINTN Position) {
  if (Package == nullptr) {
    return nullptr;
  }
  EFI_LIST_ENTRY *List = const_cast<SHELL_ARG_PACKAGE *>(Package);
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
    SHELL_ARG_ENTRY *Entry = reinterpret_cast<SHELL_ARG_ENTRY *>(Node);
    // Compares the stored number, because the order of the list is not the order of the words.
    if (Entry->Name == nullptr && Entry->Position == Position) {
      return Entry->Value;
    }
  }
  return nullptr;
}

UINTN EFIAPI ShellArgsCountPositional(IN CONST SHELL_ARG_PACKAGE *Package OPTIONAL) {
  UINTN Count = 0;
  if (Package == nullptr) {
    return 0;
  }
  EFI_LIST_ENTRY *List = const_cast<SHELL_ARG_PACKAGE *>(Package);
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
    // The command's name is counted too when it is the first word, which is why callers compare
    // with 1 more than they allow.
    Count += reinterpret_cast<SHELL_ARG_ENTRY *>(Node)->Name == nullptr ? 1 : 0;
  }
  return Count;
}

BOOLEAN EFIAPI ShellArgIsFlag(IN CONST CHAR16 *Name, IN BOOLEAN NumbersAreValues, IN BOOLEAN TimeNumbers) {
  ASSERT(Name != nullptr);
  // With NumbersAreValues, "-5" is a value and "-x" a flag. A slash is not looked at here, so "/5"
  // remains a flag.
  if ((Name[0] == u'-' || Name[0] == u'+') && NumbersAreValues &&
      ShellIsNumberText(Name + 1, FALSE, FALSE, TimeNumbers)) {
    return FALSE;
  }
  return Name[0] == u'-' || Name[0] == u'+' || Name[0] == u'/';
}
