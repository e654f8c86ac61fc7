/*
 * Keeps shell variables both in UEFI variable storage and in a linked list of pool copies.
 * ShellEnvSetVariable writes to both and drops the list entry when storage refuses the value.
 * ShellEnvListLoad goes the other way, walking the stored names and building entries for the
 * accepted ones under the shell's GUID. An entry owns its key and value, and removing or
 * discarding it frees them with it. Load and discard work on the list they are given, the other
 * list functions on mShellEnvList.
 */
#include "ShellEnvVar.h"

#include <Guid/ShellVariableGuid.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

// The head points at itself, which is an empty list, so look-ups work before anything is loaded.
constinit EFI_LIST_ENTRY mShellEnvList = {&mShellEnvList, &mShellEnvList};

namespace {

// Neither set has runtime access, so LoadOne accepts what ShellEnvSetVariable writes.
constexpr UINT32 kVolatileAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNonVolatileAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINTN kFirstNameSize = 128;
constexpr UINTN kFirstValueSize = 1024;

EFI_STATUS DeleteVariable(CONST CHAR16 *Name) {
  return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, 0, 0, nullptr);
}

VOID FreeEntry(SHELL_ENV_ENTRY *Entry) {
  ShellFreeIfSet(Entry->Key);
  ShellFreeIfSet(Entry->Value);
  PoolFree(Entry);
}

SHELL_ENV_ENTRY *FindIn(EFI_LIST_ENTRY *List, CONST CHAR16 *Key) {
  SHELL_ENV_ENTRY *Found = nullptr;
  ShellForEach<SHELL_ENV_ENTRY>(List, [&](SHELL_ENV_ENTRY *Entry) {
    if (Found == nullptr && StrCompare(Entry->Key, Key) == 0) {
      Found = Entry;
    }
  });
  return Found;
}

// Reads one variable into a list entry, growing *ValueSize (kept for the variables that follow) as needed.
EFI_STATUS LoadOne(EFI_LIST_ENTRY *List, CONST CHAR16 *Name, UINTN *ValueSize) {
  for (;;) {
    // Values are stored without their terminator; the extra zeroed CHAR16 supplies it.
    CHAR16 *Value = static_cast<CHAR16 *>(PoolAllocZero(*ValueSize + sizeof(CHAR16)));
    if (Value == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    UINT32 Attributes = 0;
    UINTN Size = *ValueSize;
    const EFI_STATUS Status =
        gRT->GetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, &Attributes, &Size, Value);
    // The size at least doubles: from 1024 bytes, a 1500-byte value gives 2048 and a 5000-byte one
    // gives 5000.
    if (Status == EFI_BUFFER_TOO_SMALL) {
      PoolFree(Value);
      *ValueSize = Size > 2 * *ValueSize ? Size : 2 * *ValueSize;
      continue;
    }
    // A variable open to the operating system was not written by the shell; it must not steer what runs.
    if (EFI_ERROR(Status) || (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0) {
      PoolFree(Value);
      return EFI_ERROR(Status) ? Status : EFI_SUCCESS;
    }
    SHELL_ENV_ENTRY *Entry = static_cast<SHELL_ENV_ENTRY *>(PoolAllocZero(sizeof(SHELL_ENV_ENTRY)));
    CHAR16 *Key = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
    if (Entry == nullptr || Key == nullptr) {
      ShellFreeIfSet(Entry);
      ShellFreeIfSet(Key);
      PoolFree(Value);
      return EFI_OUT_OF_RESOURCES;
    }
    *Entry = {{}, Key, Value, Attributes};
    InsertEntryAtTail(List, &Entry->Link);
    return EFI_SUCCESS;
  }
}

EFI_STATUS LoadAll(EFI_LIST_ENTRY *List) {
  UINTN NameSize = kFirstNameSize;
  UINTN ValueSize = kFirstValueSize;
  CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocZero(NameSize));
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_GUID Guid = {};
  EFI_STATUS Status = EFI_SUCCESS;
  for (;;) {
    UINTN Size = NameSize;
    // Name and Guid carry the position from one call to the next, starting from an empty name, so
    // growing the buffer has to keep its contents.
    Status = gRT->GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      const UINTN Grown = Size > 2 * NameSize ? Size : 2 * NameSize;
      CHAR16 *Bigger = static_cast<CHAR16 *>(PoolRealloc(NameSize, Grown, Name));
      if (Bigger == nullptr) {
        Status = EFI_OUT_OF_RESOURCES;
        break;
      }
      Name = Bigger;
      NameSize = Grown;
      continue;
    }
    if (EFI_ERROR(Status)) {
      break;
    }
    if (GuidEquals(&Guid, &gShellVariableGuid)) {
      Status = LoadOne(List, Name, &ValueSize);
      if (EFI_ERROR(Status)) {
        break;
      }
    }
  }
  PoolFree(Name);
  // EFI_NOT_FOUND is how the enumeration reports its end, so it counts as success.
  return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}

}  // namespace

SHELL_ENV_ENTRY *ShellEnvListFind(IN CONST CHAR16 *Key) { return FindIn(&mShellEnvList, Key); }

EFI_STATUS ShellEnvListAdd(IN CONST CHAR16 *Key, IN CONST CHAR16 *Value, IN UINTN ValueSize, IN UINT32 Attributes) {
  if (Key == nullptr || Value == nullptr || ValueSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // Copied before the old value is freed, so a failed allocation leaves an existing entry
  // untouched and Value may even point into that entry. ValueSize is in bytes and counts the
  // terminator.
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(ValueSize, Value));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (SHELL_ENV_ENTRY *Entry = ShellEnvListFind(Key); Entry != nullptr) {
    // An existing entry keeps its place in the list, but pointers to its old value become stale
    // here.
    PoolFree(Entry->Value);
    Entry->Value = Copy;
    Entry->Attributes = Attributes;
    return EFI_SUCCESS;
  }
  SHELL_ENV_ENTRY *Entry = static_cast<SHELL_ENV_ENTRY *>(PoolAllocZero(sizeof(SHELL_ENV_ENTRY)));
  CHAR16 *KeyCopy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Key), Key));
  if (Entry == nullptr || KeyCopy == nullptr) {
    ShellFreeIfSet(Entry);
    ShellFreeIfSet(KeyCopy);
    PoolFree(Copy);
    return EFI_OUT_OF_RESOURCES;
  }
  *Entry = {{}, KeyCopy, Copy, Attributes};
  InsertEntryAtTail(&mShellEnvList, &Entry->Link);
  return EFI_SUCCESS;
}

EFI_STATUS ShellEnvListRemove(IN CONST CHAR16 *Key) {
  if (Key == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SHELL_ENV_ENTRY *Entry = ShellEnvListFind(Key);
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  RemoveListEntry(&Entry->Link);
  FreeEntry(Entry);
  return EFI_SUCCESS;
}

// The head itself stays valid and empty. The cast relies on Link being the first member of the
// entry.
VOID ShellEnvListDiscard(IN EFI_LIST_ENTRY *List) {
  ASSERT(List != nullptr);
  while (!IsListEmpty(List)) {
    SHELL_ENV_ENTRY *Entry = reinterpret_cast<SHELL_ENV_ENTRY *>(GetFirstNode(List));
    RemoveListEntry(&Entry->Link);
    FreeEntry(Entry);
  }
}

EFI_STATUS ShellEnvListLoad(IN EFI_LIST_ENTRY *List) {
  const EFI_STATUS Status = LoadAll(List);
  // A failed load leaves the list empty, including entries it held before the call.
  if (EFI_ERROR(Status)) {
    ShellEnvListDiscard(List);
  }
  return Status;
}

EFI_STATUS ShellEnvSetVariable(IN CONST CHAR16 *Name, IN CONST CHAR16 *Value OPTIONAL, IN BOOLEAN Volatile) {
  if (Value == nullptr || Value[0] == u'\0') {
    // The entry goes only once storage has deleted the variable, so a failed delete leaves the
    // list as it was.
    const EFI_STATUS Status = DeleteVariable(Name);
    if (!EFI_ERROR(Status)) {
      ShellEnvListRemove(Name);
    }
    return Status;
  }
  // UEFI refuses to rewrite an existing variable with different attributes, so deleting it first
  // lets a name change between volatile and non-volatile. The status is ignored because the name
  // may not exist yet.
  DeleteVariable(Name);
  const UINT32 Attributes = Volatile ? kVolatileAttributes : kNonVolatileAttributes;
  EFI_STATUS Status = ShellEnvListAdd(Name, Value, StrSize(Value), Attributes);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The terminator is left out: "abc" takes 6 bytes in storage and 8 in the list.
  Status = gRT->SetVariable(const_cast<CHAR16 *>(Name), &gShellVariableGuid, Attributes,
                            StrSize(Value) - sizeof(CHAR16), const_cast<CHAR16 *>(Value));
  if (EFI_ERROR(Status)) {
    ShellEnvListRemove(Name);
  }
  return Status;
}
