#include "ShellEnvVar.h"

#include <Guid/ShellVariableGuid.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

constinit EFI_LIST_ENTRY mShellEnvList = {&mShellEnvList, &mShellEnvList};

namespace {

constexpr UINT32 kVolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNonVolatileAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINTN kFirstNameSize = 128;

BOOLEAN IsNonVolatile(UINT32 Attributes) {
  return (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
}

// A buffer for Bytes of text that always ends in a whole NUL character, even when Bytes is odd.
UINTN TerminatedSize(UINTN Bytes) {
  return ((Bytes + 1) & ~UINTN(1)) + sizeof(CHAR16);
}

// A variable as it is in storage, kept so that a failed change can be undone.
struct STORED_VARIABLE {
  BOOLEAN Exists;
  UINT32 Attributes;
  UINTN Size;
  CHAR16 *Data;  // pool, NUL-terminated after Size bytes
};

VOID FreeStored(STORED_VARIABLE *Stored) {
  if (Stored->Data != nullptr) {
    PoolFree(Stored->Data);
  }
  *Stored = {};
}

EFI_STATUS WriteVariable(CONST CHAR16 *Name, UINT32 Attributes, UINTN Size, CONST VOID *Data) {
  return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, Attributes, Size, const_cast<VOID *>(Data));
}

EFI_STATUS DeleteVariable(CONST CHAR16 *Name) {
  return WriteVariable(Name, 0, 0, nullptr);
}

// Reads a variable of the shell's GUID whole: a size query, then the read. EFI_NOT_FOUND gives Exists FALSE.
EFI_STATUS ReadVariable(CONST CHAR16 *Name, STORED_VARIABLE *Stored) {
  *Stored = {};
  CHAR16 *Name16 = const_cast<CHAR16 *>(Name);
  for (;;) {
    UINTN Size = Stored->Size;
    EFI_STATUS Status = gRT->GetVariable(Name16, &gShellVariableGuid, &Stored->Attributes, &Size, Stored->Data);
    if (Status == EFI_NOT_FOUND) {
      FreeStored(Stored);
      return EFI_SUCCESS;
    }
    if (Status != EFI_BUFFER_TOO_SMALL) {
      if (EFI_ERROR(Status)) {
        FreeStored(Stored);
        return Status;
      }
      Stored->Exists = TRUE;
      Stored->Size = Size;
      return EFI_SUCCESS;
    }
    // The variable may have grown between the calls; the loop asks again.
    FreeStored(Stored);
    Stored->Data = static_cast<CHAR16 *>(PoolAllocZero(TerminatedSize(Size)));
    if (Stored->Data == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Stored->Size = Size;
  }
}

// Puts back what ReadVariable saw, over whatever the failed change left.
VOID RestoreVariable(CONST CHAR16 *Name, CONST STORED_VARIABLE *Old) {
  DeleteVariable(Name);
  if (Old->Exists) {
    WriteVariable(Name, Old->Attributes, Old->Size, Old->Data);
  }
}

VOID FreeEntry(SHELL_ENV_ENTRY *Entry) {
  if (Entry->Key != nullptr) {
    PoolFree(Entry->Key);
  }
  if (Entry->Value != nullptr) {
    PoolFree(Entry->Value);
  }
  PoolFree(Entry);
}

// Exact equality in one pass: StrCompare would measure both texts first, for every entry of a long list.
bool SameKey(CONST CHAR16 *Key, CONST CHAR16 *Other) {
  while (*Key != u'\0' && *Key == *Other) {
    ++Key;
    ++Other;
  }
  return *Key == *Other;
}

SHELL_ENV_ENTRY *FindIn(EFI_LIST_ENTRY *List, CONST CHAR16 *Key) {
  for (EFI_LIST_ENTRY *Node = GetFirstNode(List); Node != List; Node = GetNextNode(List, Node)) {
    SHELL_ENV_ENTRY *Entry = reinterpret_cast<SHELL_ENV_ENTRY *>(Node);
    if (SameKey(Entry->Key, Key)) {
      return Entry;
    }
  }
  return nullptr;
}

// Copies of Key (KeyLength characters) and of ValueSize bytes of Value, terminated; FALSE without memory.
BOOLEAN CopyPair(CONST CHAR16 *Key, UINTN KeyLength, CONST CHAR16 *Value, UINTN ValueSize, CHAR16 **KeyCopy,
                 CHAR16 **ValueCopy) {
  *ValueCopy = static_cast<CHAR16 *>(PoolAllocZero(TerminatedSize(ValueSize)));
  *KeyCopy = static_cast<CHAR16 *>(PoolAllocZero((KeyLength + 1) * sizeof(CHAR16)));
  if (*ValueCopy == nullptr || *KeyCopy == nullptr) {
    if (*ValueCopy != nullptr) {
      PoolFree(*ValueCopy);
    }
    if (*KeyCopy != nullptr) {
      PoolFree(*KeyCopy);
    }
    return FALSE;
  }
  CopyMem(*ValueCopy, Value, ValueSize);
  CopyMem(*KeyCopy, Key, KeyLength * sizeof(CHAR16));
  return TRUE;
}

// Links a new entry that takes over KeyCopy and ValueCopy at List's tail; without memory both are freed.
EFI_STATUS LinkEntry(EFI_LIST_ENTRY *List, CHAR16 *KeyCopy, CHAR16 *ValueCopy, UINT32 Attributes) {
  SHELL_ENV_ENTRY *Entry = static_cast<SHELL_ENV_ENTRY *>(PoolAllocZero(sizeof(SHELL_ENV_ENTRY)));
  if (Entry == nullptr) {
    PoolFree(KeyCopy);
    PoolFree(ValueCopy);
    return EFI_OUT_OF_RESOURCES;
  }
  Entry->Key = KeyCopy;
  Entry->Value = ValueCopy;
  Entry->Attributes = Attributes;
  InsertEntryAtTail(List, &Entry->Link);
  return EFI_SUCCESS;
}

// A new entry at List's tail, for a Key List does not hold yet; nothing changes when memory runs out.
EFI_STATUS AppendTo(EFI_LIST_ENTRY *List, CONST CHAR16 *Key, UINTN KeyLength, CONST CHAR16 *Value, UINTN ValueSize,
                    UINT32 Attributes) {
  CHAR16 *KeyCopy = nullptr;
  CHAR16 *Copy = nullptr;
  return CopyPair(Key, KeyLength, Value, ValueSize, &KeyCopy, &Copy) ? LinkEntry(List, KeyCopy, Copy, Attributes)
                                                                     : EFI_OUT_OF_RESOURCES;
}

// Sets Key in List to a copy of ValueSize bytes of Value; nothing changes when memory runs out.
EFI_STATUS AddTo(EFI_LIST_ENTRY *List, CONST CHAR16 *Key, UINTN KeyLength, CONST CHAR16 *Value, UINTN ValueSize,
                 UINT32 Attributes) {
  CHAR16 *KeyCopy = nullptr;
  CHAR16 *Copy = nullptr;
  if (!CopyPair(Key, KeyLength, Value, ValueSize, &KeyCopy, &Copy)) {
    return EFI_OUT_OF_RESOURCES;
  }
  SHELL_ENV_ENTRY *Entry = FindIn(List, KeyCopy);
  if (Entry == nullptr) {
    return LinkEntry(List, KeyCopy, Copy, Attributes);
  }
  PoolFree(KeyCopy);
  PoolFree(Entry->Value);
  Entry->Value = Copy;
  Entry->Attributes = Attributes;
  return EFI_SUCCESS;
}

EFI_STATUS LoadOne(EFI_LIST_ENTRY *List, CONST CHAR16 *Name) {
  STORED_VARIABLE Stored;
  EFI_STATUS Status = ReadVariable(Name, &Stored);
  // A variable the operating system can write was not set by the shell and must not steer what it runs.
  if (!EFI_ERROR(Status) && Stored.Exists && (Stored.Attributes & EFI_VARIABLE_RUNTIME_ACCESS) == 0) {
    // Storage holds each name once: the load appends without looking for it.
    Status = AppendTo(List, Name, StrLen(Name), Stored.Data, Stored.Size, Stored.Attributes);
  }
  FreeStored(&Stored);
  return Status;
}

EFI_STATUS LoadAll(EFI_LIST_ENTRY *List) {
  UINTN NameSize = kFirstNameSize;
  CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocZero(NameSize));
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_GUID Guid = {};
  EFI_STATUS Status = EFI_SUCCESS;
  while (!EFI_ERROR(Status)) {
    UINTN Size = NameSize;
    Status = gRT->GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      // The buffer keeps the previous name, which the next call continues from.
      const UINTN Grown = Size > 2 * NameSize ? Size : 2 * NameSize;
      CHAR16 *Bigger = static_cast<CHAR16 *>(PoolRealloc(NameSize, Grown, Name));
      if (Bigger == nullptr) {
        Status = EFI_OUT_OF_RESOURCES;
        break;
      }
      Name = Bigger;
      NameSize = Grown;
      Status = EFI_SUCCESS;
    } else if (!EFI_ERROR(Status) && GuidEquals(&Guid, &gShellVariableGuid)) {
      Status = LoadOne(List, Name);
    }
  }
  PoolFree(Name);
  return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}

VOID MoveEntries(EFI_LIST_ENTRY *From, EFI_LIST_ENTRY *To) {
  while (!IsListEmpty(From)) {
    EFI_LIST_ENTRY *Node = GetFirstNode(From);
    RemoveListEntry(Node);
    InsertEntryAtTail(To, Node);
  }
}

// Writes NewList's entries over storage whose volatile shell variables are gone; the last failure is returned.
EFI_STATUS StoreEntries(EFI_LIST_ENTRY *NewList, EFI_LIST_ENTRY *Stored) {
  EFI_STATUS Result = EFI_SUCCESS;
  for (EFI_LIST_ENTRY *Node = GetFirstNode(NewList); Node != NewList; Node = GetNextNode(NewList, Node)) {
    SHELL_ENV_ENTRY *Entry = reinterpret_cast<SHELL_ENV_ENTRY *>(Node);
    const BOOLEAN NonVolatile = IsNonVolatile(Entry->Attributes);
    SHELL_ENV_ENTRY *Existing = FindIn(Stored, Entry->Key);
    if (Entry->Value[0] == u'\0' || (!NonVolatile && Existing != nullptr && IsNonVolatile(Existing->Attributes))) {
      continue;
    }
    const EFI_STATUS Status = WriteVariable(Entry->Key, NonVolatile ? kNonVolatileAttributes : kVolatileAttributes,
                                            StrLen(Entry->Value) * sizeof(CHAR16), Entry->Value);
    if (EFI_ERROR(Status)) {
      Result = Status;
    }
  }
  return Result;
}

}  // namespace

SHELL_ENV_ENTRY *ShellEnvListFind(IN CONST CHAR16 *Key) {
  return Key == nullptr ? nullptr : FindIn(&mShellEnvList, Key);
}

EFI_STATUS ShellEnvListAdd(IN CONST CHAR16 *Key, IN CONST CHAR16 *Value, IN UINTN ValueSize, IN UINT32 Attributes) {
  if (Key == nullptr || Value == nullptr || ValueSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  return AddTo(&mShellEnvList, Key, StrLen(Key), Value, ValueSize, Attributes);
}

EFI_STATUS ShellEnvListRemove(IN CONST CHAR16 *Key) {
  if (Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SHELL_ENV_ENTRY *Entry = FindIn(&mShellEnvList, Key);
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  RemoveListEntry(&Entry->Link);
  FreeEntry(Entry);
  return EFI_SUCCESS;
}

VOID ShellEnvListDiscard(IN EFI_LIST_ENTRY *List) {
  ASSERT(List != nullptr);
  while (!IsListEmpty(List)) {
    SHELL_ENV_ENTRY *Entry = reinterpret_cast<SHELL_ENV_ENTRY *>(GetFirstNode(List));
    RemoveListEntry(&Entry->Link);
    FreeEntry(Entry);
  }
}

EFI_STATUS ShellEnvListLoad(IN EFI_LIST_ENTRY *List) {
  if (List == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = LoadAll(List);
  if (EFI_ERROR(Status)) {
    ShellEnvListDiscard(List);
  }
  return Status;
}

EFI_STATUS ShellEnvVolatileQuery(IN CONST CHAR16 *Name, OUT BOOLEAN *Volatile) {
  ASSERT(Volatile != nullptr);
  if (Name == nullptr || Volatile == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  STORED_VARIABLE Stored;
  const EFI_STATUS Status = ReadVariable(Name, &Stored);
  if (!EFI_ERROR(Status)) {
    *Volatile = !Stored.Exists || !IsNonVolatile(Stored.Attributes);
  }
  FreeStored(&Stored);
  return Status;
}

EFI_STATUS ShellEnvSetVariable(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value OPTIONAL, IN BOOLEAN Volatile) {
  if (Name == nullptr || Name[0] == u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  if (Value == nullptr || Value[0] == u'\0') {
    EFI_STATUS Status = DeleteVariable(Name);
    // A name that lives in the list only (see ShellEnvReplaceAll) has nothing to delete in storage.
    if (Status == EFI_NOT_FOUND && ShellEnvListFind(Name) != nullptr) {
      Status = EFI_SUCCESS;
    }
    if (!EFI_ERROR(Status)) {
      ShellEnvListRemove(Name);
    }
    return Status;
  }
  STORED_VARIABLE Old;
  EFI_STATUS Status = ReadVariable(Name, &Old);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The firmware replaces a value in one step, but refuses a change of attributes: only then is the old
  // variable deleted first, and put back when the new one cannot be written.
  const UINT32 Attributes = Volatile ? kVolatileAttributes : kNonVolatileAttributes;
  if (Old.Exists && Old.Attributes != Attributes) {
    DeleteVariable(Name);
  }
  Status = WriteVariable(Name, Attributes, StrLen(Value) * sizeof(CHAR16), Value);
  if (!EFI_ERROR(Status)) {
    Status = ShellEnvListAdd(Name, Value, StrSize(Value), Attributes);
  }
  if (EFI_ERROR(Status)) {
    RestoreVariable(Name, &Old);
  }
  FreeStored(&Old);
  return Status;
}

EFI_STATUS ShellEnvReplaceAll(IN OUT EFI_LIST_ENTRY *NewList) {
  if (NewList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_LIST_ENTRY Stored;
  InitListHead(&Stored);
  EFI_STATUS Status = ShellEnvListLoad(&Stored);
  if (EFI_ERROR(Status)) {
    ShellEnvListDiscard(NewList);
    return Status;
  }
  for (EFI_LIST_ENTRY *Node = GetFirstNode(&Stored); Node != &Stored; Node = GetNextNode(&Stored, Node)) {
    SHELL_ENV_ENTRY *Entry = reinterpret_cast<SHELL_ENV_ENTRY *>(Node);
    if (!IsNonVolatile(Entry->Attributes)) {
      const EFI_STATUS Deleted = DeleteVariable(Entry->Key);
      Status = EFI_ERROR(Deleted) ? Deleted : Status;
    }
  }
  const EFI_STATUS Written = StoreEntries(NewList, &Stored);
  Status = EFI_ERROR(Written) ? Written : Status;
  ShellEnvListDiscard(&Stored);
  ShellEnvListDiscard(&mShellEnvList);
  MoveEntries(NewList, &mShellEnvList);
  return Status;
}

EFI_STATUS ShellEnvSetFromStrings(IN CONST CHAR16 *CONST *Strings) {
  if (Strings == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_LIST_ENTRY Built;
  InitListHead(&Built);
  EFI_STATUS Status = EFI_SUCCESS;
  for (CONST CHAR16 *CONST *Text = Strings; *Text != nullptr && !EFI_ERROR(Status); ++Text) {
    CONST CHAR16 *Equals = *Text;
    while (*Equals != u'\0' && *Equals != u'=') {
      ++Equals;
    }
    if (*Equals != u'=' || Equals == *Text) {
      Status = EFI_INVALID_PARAMETER;
    } else if (Equals[1] != u'\0') {
      Status = AddTo(&Built, *Text, UINTN(Equals - *Text), Equals + 1, StrSize(Equals + 1), kVolatileAttributes);
    }
  }
  if (EFI_ERROR(Status)) {
    ShellEnvListDiscard(&Built);
    return Status;
  }
  return ShellEnvReplaceAll(&Built);
}

EFI_STATUS ShellEnvReplaceSaving(IN CONST CHAR16 *CONST *Environment, OUT EFI_LIST_ENTRY *Saved) {
  InitListHead(Saved);
  EFI_STATUS Status = ShellEnvListLoad(Saved);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = ShellEnvSetFromStrings(Environment);
  if (EFI_ERROR(Status)) {
    ShellEnvReplaceAll(Saved);
  }
  return Status;
}
