/*
 * Runs the for and endfor commands of scripts, over a set of items or a range of numbers. The
 * first pass over a for line checks it and hangs a record of the loop on that line's Data. Later
 * passes find the record and assign the next value to the variable in the script's list. endfor
 * moves the script back to its for, so every round comes through RunFor. Once the values are used
 * up, LeaveLoop moves past the endfor, frees the record and drops a variable the loop created.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "Level1Commands.h"

namespace {

constexpr UINT32 kForSignature = 'S' | ('F' << 8) | ('I' << 16) | (UINT32('s') << 24);
constexpr UINTN kNumberBufferBytes = 100;
constexpr UINTN kLongestNumber = 6;

// One active loop, kept on its for line; the set text (a set loop only) and the variable's name follow it
// in the same allocation.
struct SHELL_FOR_STATE {
  UINT32 Signature;
  INTN Current;
  INTN End;
  INTN Step;  // 0: a set loop
  CHAR16 *VariableName;
  // Points into the set text behind the record, at the part not yet used; it is not an allocation
  // of its own.
  CHAR16 *NextValue;  // NULL for a counting loop
  BOOLEAN RemoveVariableAtEnd;
};

CHAR16 *Behind(SHELL_FOR_STATE *State) {
  return reinterpret_cast<CHAR16 *>(State + 1);
}

SHELL_ALIAS_ENTRY *FindVariable(CONST CHAR16 *Name, EFI_LIST_ENTRY *List) {
  SHELL_ALIAS_ENTRY *Found = nullptr;
  ShellForEach<SHELL_ALIAS_ENTRY>(List, [&](SHELL_ALIAS_ENTRY *Entry) {
    // The walk has no early stop, so this test keeps the first match.
    if (Found == nullptr && StrCompare(Entry->Alias, Name) == 0) {
      Found = Entry;
    }
  });
  return Found;
}

// The record with a copy of Set (when given) and of Name behind it; NULL without memory.
SHELL_FOR_STATE *NewState(CONST CHAR16 *Name, CONST CHAR16 *Set, SHELL_SCRIPT_FILE *Script) {
  const UINTN SetSize = Set != nullptr ? StrSize(Set) : 0;
  auto *State = static_cast<SHELL_FOR_STATE *>(PoolAllocZero(sizeof(SHELL_FOR_STATE) + SetSize + StrSize(Name)));
  if (State == nullptr) {
    return nullptr;
  }
  State->Signature = kForSignature;
  if (Set != nullptr) {
    CopyMem(Behind(State), Set, SetSize);
    State->NextValue = Behind(State);
  }
  // SetSize is in bytes and includes the terminator. The set text blank-quote-x-quote takes 10
  // bytes, so the name starts 5 characters behind the record; a counting loop has size 0 and the
  // name comes first.
  State->VariableName = Behind(State) + SetSize / sizeof(CHAR16);
  CopyMem(State->VariableName, Name, StrSize(Name));
  // This must be asked before the first value is assigned, since afterwards the variable exists in
  // any case. A variable that was there before the loop survives it.
  State->RemoveVariableAtEnd = !ForVariableExists(Name, &Script->LoopVariables);
  return State;
}

VOID AppendItem(ShellGrowingText *Set, CONST CHAR16 *Item, bool Quote) {
  Set->Append(Quote ? u" \"" : u" ");
  Set->Append(Item);
  if (Quote) {
    Set->Append(u"\"");
  }
}

bool IsPattern(CONST CHAR16 *Item) {
  for (CONST CHAR16 *Cursor = Item; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == u'*' || *Cursor == u'?' || *Cursor == u'[' || *Cursor == u']') {
      return true;
    }
  }
  return false;
}

// Each item as a blank and a quoted text; a pattern gives one item per file it matches, else itself.
CHAR16 *BuildSet(CHAR16 **Argv, UINTN Argc) {
  ShellGrowingText Set;
  // Words 0 to 2 are the command, the variable and "in".
  for (UINTN Index = 3; Index < Argc; ++Index) {
    CONST CHAR16 *Item = Argv[Index];
    const UINTN Length = StrLen(Item);
    EFI_SHELL_FILE_INFO *Files = nullptr;
    // An item quoted by the user is taken as it stands, without expansion. The length test keeps a
    // lone quote from counting as both the opening and the closing one.
    if (Length >= 2 && Item[0] == u'"' && Item[Length - 1] == u'"') {
      AppendItem(&Set, Item, false);
    } else if (!IsPattern(Item) || EFI_ERROR(ShellLibOpenFileList(Item, EFI_FILE_MODE_READ, &Files)) ||
               Files == nullptr) {
      AppendItem(&Set, Item, true);
    } else {
      ShellForEach<EFI_SHELL_FILE_INFO>(&Files->Link,
                                        [&](EFI_SHELL_FILE_INFO *File) { AppendItem(&Set, File->FullName, true); });
      ShellLibFreeFileList(&Files);
    }
  }
  // The text now belongs to the caller, who frees it.
  return Set.Take();
}

CONST CHAR16 *SkipSpaces(CONST CHAR16 *Text) {
  while (*Text == u' ') {
    ++Text;
  }
  return Text;
}

bool TakeNumber(CONST CHAR16 *Text, INTN *Value) {
  // Checked first because the conversion has no separate error result. The sign is taken off and
  // applied afterwards: "-12" converts "12" and negates it.
  if (!ForNumberTextIsValid(Text)) {
    return false;
  }
  *Value = Text[0] == u'-' ? -INTN(ForNumberFromText(Text + 1)) : INTN(ForNumberFromText(Text));
  return true;
}

// "(start end [step])" with blanks between; the closing parenthesis is the last thing on the line.
bool ParseRange(CHAR16 *Text, SHELL_FOR_STATE *State) {
  if (Text[0] != u'(') {
    return false;
  }
  // The parenthesis is overwritten to end the text, so Text is changed even when parsing fails
  // later. "(1 10 2)" leaves "1 10 2", giving Current 1, End 10 and Step 2.
  CHAR16 *Close = const_cast<CHAR16 *>(StrStr(Text, u")"));
  if (Close == nullptr || *SkipSpaces(Close + 1) != u'\0') {
    return false;
  }
  *Close = u'\0';
  CONST CHAR16 *Cursor = SkipSpaces(Text + 1);
  if (!TakeNumber(Cursor, &State->Current)) {
    return false;
  }
  Cursor = StrStr(Cursor, u" ");
  if (Cursor == nullptr || !TakeNumber(SkipSpaces(Cursor), &State->End)) {
    return false;
  }
  // The default step follows the direction: 1 to 5 counts up, 5 to 1 down. Equal ends get -1,
  // which still gives one round, as 3 is not below 3 but 2 is.
  State->Step = State->Current < State->End ? 1 : -1;
  Cursor = StrStr(SkipSpaces(Cursor), u" ");
  if (Cursor == nullptr || *SkipSpaces(Cursor) == u'\0') {
    return true;
  }
  Cursor = SkipSpaces(Cursor);
  return StrStr(Cursor, u" ") == nullptr && TakeNumber(Cursor, &State->Step);
}

// A counting loop's record, also when its range does not parse (*Status then says so).
SHELL_FOR_STATE *NewCountingLoop(CHAR16 **Argv, UINTN Argc, SHELL_SCRIPT_FILE *Script, SHELL_STATUS *Status) {
  ShellGrowingText Range;
  for (UINTN Index = 3; Index < Argc; ++Index) {
    // The range arrives split at blanks and is joined again. A closing parenthesis in a word
    // before the last means there is text behind the range.
    if (Index + 1 < Argc && StrStr(Argv[Index], u")") != nullptr) {
      ShellFreeIfSet(Range.Take());
      *Status = SHELL_INVALID_PARAMETER;
      return nullptr;
    }
    Range.Append(Index > 3 ? u" " : u"");
    Range.Append(Argv[Index]);
  }
  CHAR16 *Text = Range.Take();
  SHELL_FOR_STATE *State = Text != nullptr ? NewState(Argv[1], nullptr, Script) : nullptr;
  if (State == nullptr) {
    ShellFreeIfSet(Text);
    *Status = SHELL_OUT_OF_RESOURCES;
    return nullptr;
  }
  // ParseRange cuts the text apart, so the message needs a copy made beforehand.
  CHAR16 *Shown = ShellCopyText(Text);
  if (!ParseRange(Text, State)) {
    Level1PrintWithLine(STR_FOR_BAD_ARGUMENT, Shown, Script);
    *Status = SHELL_INVALID_PARAMETER;
  }
  ShellFreeIfSet(Shown);
  PoolFree(Text);
  return State;
}

// The first pass checks the line and builds the loop's record; NULL with *Status set when it cannot.
SHELL_FOR_STATE *FirstPass(CHAR16 **Argv, UINTN Argc, SHELL_SCRIPT_FILE *Script, SHELL_STATUS *Status) {
  // Looks for the matching endfor without moving the script, before anything is allocated.
  if (!Level1FindBlockPartner(Script, GetNextNode, u"endfor", u"for", TRUE, TRUE, u"EndFor", u"For")) {
    *Status = SHELL_DEVICE_ERROR;
    return nullptr;
  }
  CONST CHAR16 *Name = Argv[1];
  const bool Letter = (Name[1] >= u'A' && Name[1] <= u'Z') || (Name[1] >= u'a' && Name[1] <= u'z');
  // Exactly a percent sign and one letter: "%a" passes, "%1" and "%ab" do not.
  if (StrLen(Name) != 2 || Name[0] != u'%' || !Letter) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_FOR_INDEX_VAR, gShellLevel1HiiHandle, Name);
    *Status = SHELL_INVALID_PARAMETER;
    return nullptr;
  }
  if (ShellCommandSameName(Argv[2], u"in")) {
    CHAR16 *Set = BuildSet(Argv, Argc);
    SHELL_FOR_STATE *State = Set != nullptr ? NewState(Name, Set, Script) : nullptr;
    // NewState has copied the text behind the record, so the original can go.
    ShellFreeIfSet(Set);
    *Status = State != nullptr ? SHELL_SUCCESS : SHELL_OUT_OF_RESOURCES;
    return State;
  }
  if (ShellCommandSameName(Argv[2], u"run")) {
    return NewCountingLoop(Argv, Argc, Script, Status);
  }
  Level1PrintWithLine(STR_FOR_BAD_ARGUMENT, nullptr, Script);
  *Status = SHELL_INVALID_PARAMETER;
  return nullptr;
}

// The next item of the set: the text between its quotes.
SHELL_STATUS AssignNextItem(SHELL_FOR_STATE *State, SHELL_SCRIPT_FILE *Script) {
  // Example: the set holds "a b" and "c", each quoted after a blank. Skipping blank and quote, the
  // copy is cut at the quote-blank-quote between the items and gives a b. The cursor moves 3
  // characters and over the closing quote, to the blank before "c". The next call finds nothing in
  // between, strips the last quote, gives c and stops at the terminator, which RunFor takes as the
  // end.
  CHAR16 *Cursor = State->NextValue;
  Cursor += *Cursor == u' ' ? 1 : 0;
  Cursor += *Cursor == u'"' ? 1 : 0;
  CHAR16 *Item = ShellCopyText(Cursor);
  if (Item == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  if (CHAR16 *Between = const_cast<CHAR16 *>(StrStr(Item, u"\" \"")); Between != nullptr) {
    *Between = u'\0';
  }
  for (UINTN Length = StrLen(Item); Length > 0 && Item[Length - 1] == u'"'; --Length) {
    Item[Length - 1] = u'\0';
  }
  const EFI_STATUS Assigned = ForVariableAssign(State->VariableName, Item, &Script->LoopVariables);
  Cursor += StrLen(Item);
  State->NextValue = Cursor + (*Cursor == u'"' ? 1 : 0);
  PoolFree(Item);
  return EFI_ERROR(Assigned) ? SHELL_OUT_OF_RESOURCES : SHELL_SUCCESS;
}

// TRUE while the loop goes on with the value it assigned.
bool AssignNextCount(SHELL_FOR_STATE *State, bool First, SHELL_SCRIPT_FILE *Script, SHELL_STATUS *Status) {
  // The first round uses the start value itself. "(1 5 2)" assigns 1, 3, 5 and then 7, which fails
  // the test below; a variable that outlives the loop therefore keeps 7.
  if (!First) {
    State->Current += State->Step;
  }
  CHAR16 Text[kNumberBufferBytes / sizeof(CHAR16)];
  // %d takes a 32-bit value, hence the cast. Range numbers have at most six characters, so the
  // buffer has ample room.
  UnicodeFormat(Text, sizeof(Text), u"%d", INT32(State->Current));
  if (EFI_ERROR(ForVariableAssign(State->VariableName, Text, &Script->LoopVariables))) {
    *Status = SHELL_OUT_OF_RESOURCES;
  }
  // The sign of the step decides which side of End is the far one.
  return (State->Step > 0 && State->Current <= State->End) || (State->Step < 0 && State->Current >= State->End);
}

// The values are used up: past the matching endfor, and the variable goes when the loop brought it.
SHELL_STATUS LeaveLoop(SHELL_FOR_STATE *State, SHELL_SCRIPT_FILE *Script) {
  SHELL_SCRIPT_LINE *Line = Script->CurrentLine;
  // Cleared through the saved line, because the search below moves CurrentLine. With no record
  // left, the next arrival at this for, as inside an outer loop, is a first pass again.
  Line->Data = nullptr;
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (!Level1FindBlockPartner(Script, GetNextNode, u"endfor", u"for", TRUE, FALSE, u"EndFor", u"For")) {
    Status = SHELL_DEVICE_ERROR;
  }
  // VariableName lies inside the record, so the variable goes before the record is freed.
  if (State->RemoveVariableAtEnd) {
    ForVariableDelete(State->VariableName, &Script->LoopVariables);
  }
  PoolFree(State);
  return Status;
}

SHELL_STATUS RunFor(CHAR16 **Argv, UINTN Argc, SHELL_SCRIPT_FILE *Script) {
  SHELL_SCRIPT_LINE *Line = Script->CurrentLine;
  auto *State = static_cast<SHELL_FOR_STATE *>(Line->Data);
  SHELL_STATUS Status = SHELL_SUCCESS;
  bool First = false;
  if (State == nullptr) {
    First = true;
    State = FirstPass(Argv, Argc, Script, &Status);
    if (State == nullptr) {
      return Status;
    }
    // Attached before Status is tested, so a record whose range did not parse is also kept by the
    // line.
    Line->Data = State;
  }
  if (Line->RestartLoop) {
    // A counting loop has no set to start again: its NextValue stays NULL.
    if (State->NextValue != nullptr) {
      State->NextValue = Behind(State);
    }
    First = true;
    Line->RestartLoop = FALSE;
  }
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  if (State->Step == 0) {
    // NextValue is also NULL for a range with a typed step of 0, so such a loop ends without a
    // round.
    if (State->NextValue == nullptr || *State->NextValue == u'\0') {
      return LeaveLoop(State, Script);
    }
    return AssignNextItem(State, Script);
  }
  if (!AssignNextCount(State, First, Script, &Status)) {
    return LeaveLoop(State, Script);
  }
  return Status;
}

}  // namespace

BOOLEAN ForVariableExists(IN CONST CHAR16 *Name, IN EFI_LIST_ENTRY *List) {
  return FindVariable(Name, List) != nullptr;
}

EFI_STATUS ForVariableAssign(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value, IN OUT EFI_LIST_ENTRY *List) {
  if (SHELL_ALIAS_ENTRY *Entry = FindVariable(Name, List); Entry != nullptr) {
    // A count's next value is mostly as long as the last: it takes the old one's place.
    const UINTN Size = StrSize(Value);
    // The room is judged by the present text, not by the allocation, so it may be underestimated
    // but not exceeded. "10" then "9" reuses the buffer; a following "10" needs 6 bytes against 4
    // and allocates.
    if (Size <= StrSize(Entry->CommandString)) {
      CopyMem(Entry->CommandString, Value, Size);
      return EFI_SUCCESS;
    }
    // The new copy is made before the old one is freed, so running out of memory leaves the old
    // value in place.
    CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(Size, Value));
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    PoolFree(Entry->CommandString);
    Entry->CommandString = Copy;
    return EFI_SUCCESS;
  }
  SHELL_ALIAS_ENTRY *Entry = ShellCommandNewAliasEntry(Name, Value);
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  InsertEntryAtTail(List, &Entry->Link);
  return EFI_SUCCESS;
}

BOOLEAN ForVariableDelete(IN CONST CHAR16 *Name, IN OUT EFI_LIST_ENTRY *List) {
  SHELL_ALIAS_ENTRY *Entry = FindVariable(Name, List);
  if (Entry == nullptr) {
    return FALSE;
  }
  RemoveListEntry(&Entry->Link);
  ShellCommandFreeAliasEntry(Entry);
  return TRUE;
}

// At most six characters, the sign not counted, the first of them a digit; the rest is the conversion's.
BOOLEAN ForNumberTextIsValid(IN CONST CHAR16 *Text OPTIONAL) {
  if (Text == nullptr || Text[0] == u'\0') {
    return FALSE;
  }
  Text += Text[0] == u'-' ? 1 : 0;
  if (Text[0] == u'\0') {
    return FALSE;
  }
  bool Short = false;
  // Index 6 is included to find the end behind six characters: "123456" passes, "1234567" does
  // not. A blank ends the number too, because ParseRange passes the rest of its range along.
  for (UINTN Index = 0; Index <= kLongestNumber; ++Index) {
    if (Text[Index] == u'\0' || Text[Index] == u' ') {
      Short = true;
      break;
    }
  }
  return Short && Text[0] >= u'0' && Text[0] <= u'9';
}

UINTN ForNumberFromText(IN CONST CHAR16 *Text) {
  UINT64 Value = 0;
  // Zero is a valid number, so a failed conversion is shown by all bits set.
  return EFI_ERROR(ShellTextToUint64(Text, &Value, FALSE, TRUE)) ? ~UINTN(0) : UINTN(Value);
}

SHELL_STATUS EFIAPI ShellCommandRunFor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (!Level1ScriptCommandStart(u"for", 4, &Status)) {
    return Status;
  }
  SHELL_SCRIPT_FILE *Script = ShellCommandCurrentScript();
  if (Script == nullptr || Script->CurrentLine == nullptr) {
    return SHELL_UNSUPPORTED;
  }
  return RunFor(gShellParametersInstance->Argv, gShellParametersInstance->Argc, Script);
}

SHELL_STATUS EFIAPI ShellCommandRunEndFor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  // Outside a script there is no for to return to.
  if (!Level1InScript(u"endfor", FALSE)) {
    return SHELL_UNSUPPORTED;
  }
  if (gShellParametersInstance->Argc > 1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel1HiiHandle, u"endfor");
    return SHELL_INVALID_PARAMETER;
  }
  // Searches backwards and stops on the for line itself, not past it, so that the line runs again
  // and picks the next value.
  const bool Found = Level1FindBlockPartner(ShellCommandCurrentScript(), GetPreviousNode, u"for", u"endfor", FALSE,
                                            FALSE, u"For", u"EndFor");
  return Found ? SHELL_SUCCESS : SHELL_NOT_FOUND;
}
