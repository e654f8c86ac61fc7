#include "ShellAliases.h"

#include <Guid/ShellVariableGuid.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

constexpr UINTN kFirstNameBytes = 128;

// Alias variables are named in lower case (A-Z only), so an alias matches whatever case it is typed in.
CHAR16 *LowerCaseCopy(CONST CHAR16 *Name) {
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
  for (CHAR16 *Cursor = Copy; Cursor != nullptr && *Cursor != u'\0'; ++Cursor) {
    *Cursor = (*Cursor >= u'A' && *Cursor <= u'Z') ? CHAR16(*Cursor - u'A' + u'a') : *Cursor;
  }
  return Copy;
}

// A pool buffer of Bytes holding Old's first OldBytes; Old is freed either way.
VOID *Grown(VOID *Old, UINTN OldBytes, UINTN Bytes) {
  VOID *New = PoolAllocZero(Bytes);
  if (New != nullptr && Old != nullptr) {
    CopyMem(New, Old, OldBytes);
  }
  ShellFreeIfSet(Old);
  return New;
}

// Appends Name and ";" to the pool string *List of *Capacity bytes, growing it as needed.
BOOLEAN AppendListName(CHAR16 **List, UINTN *Capacity, CONST CHAR16 *Name) {
  const UINTN Used = *List == nullptr ? 0 : StrLen(*List) * sizeof(CHAR16);
  const UINTN Needed = Used + StrSize(Name) + sizeof(CHAR16);
  if (Needed > *Capacity) {
    const UINTN Bytes = Needed > 2 * *Capacity ? Needed : 2 * *Capacity;
    *List = static_cast<CHAR16 *>(Grown(*List, Used, Bytes));
    *Capacity = Bytes;
  }
  if (*List == nullptr) {
    return FALSE;
  }
  CHAR16 *End = *List + Used / sizeof(CHAR16);
  CopyMem(End, Name, StrLen(Name) * sizeof(CHAR16));
  End[StrLen(Name)] = u';';
  End[StrLen(Name) + 1] = u'\0';
  return TRUE;
}

// Every variable under the alias GUID, each name followed by ";"; NULL when there is none or on a failure.
CHAR16 *AliasList() {
  UINTN NameBytes = kFirstNameBytes;
  CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocZero(NameBytes));
  CHAR16 *List = nullptr;
  UINTN Capacity = 0;
  EFI_GUID Guid = {};
  while (Name != nullptr) {
    UINTN Size = NameBytes;
    const EFI_STATUS Status = gRT->GetNextVariableName(&Size, Name, &Guid);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      const UINTN Bytes = Size > 2 * NameBytes ? Size : 2 * NameBytes;
      Name = static_cast<CHAR16 *>(Grown(Name, NameBytes, Bytes));
      NameBytes = Bytes;
      continue;
    }
    if (Status == EFI_NOT_FOUND) {
      PoolFree(Name);
      return List;
    }
    if (EFI_ERROR(Status) || (GuidEquals(&Guid, &gShellAliasGuid) && !AppendListName(&List, &Capacity, Name))) {
      break;
    }
  }
  ShellFreeIfSet(Name);
  ShellFreeIfSet(List);
  return nullptr;
}

// The value of one alias with one NUL more than the data, so that a value stored without its own still ends.
CHAR16 *AliasValue(CONST CHAR16 *Alias, UINT32 *Attributes) {
  ShellPoolGuard Name{LowerCaseCopy(Alias)};
  if (Name.Buffer == nullptr) {
    return nullptr;
  }
  CHAR16 *VariableName = static_cast<CHAR16 *>(Name.Buffer);
  UINTN Size = 0;
  if (gRT->GetVariable(VariableName, &gShellAliasGuid, nullptr, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  CHAR16 *Value = static_cast<CHAR16 *>(PoolAllocZero(((Size + 1) / sizeof(CHAR16) + 1) * sizeof(CHAR16)));
  if (Value != nullptr && EFI_ERROR(gRT->GetVariable(VariableName, &gShellAliasGuid, Attributes, &Size, Value))) {
    PoolFree(Value);
    Value = nullptr;
  }
  return Value;
}

}  // namespace

EFI_STATUS ShellWriteAlias(IN CONST CHAR16 *Alias, IN CONST CHAR16 *Command OPTIONAL, IN BOOLEAN Volatile) {
  ShellPoolGuard Name{LowerCaseCopy(Alias)};
  if (Name.Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A deletion names no attributes: the store refuses one whose attributes differ from the alias's, so a
  // volatile alias could not be deleted with the non-volatile ones.
  const UINT32 Attributes =
      Command == nullptr ? 0 : EFI_VARIABLE_BOOTSERVICE_ACCESS | (Volatile ? 0 : EFI_VARIABLE_NON_VOLATILE);
  return gRT->SetVariable(static_cast<CHAR16 *>(Name.Buffer), &gShellAliasGuid, Attributes,
                          Command == nullptr ? 0 : StrSize(Command), const_cast<CHAR16 *>(Command));
}

VOID ShellSetDefaultAliases() {
  ShellForEach<SHELL_ALIAS_ENTRY>(&mInitialAliasList, [](SHELL_ALIAS_ENTRY *Entry) {
    // A stored alias of the same name with other attributes would make the write fail; the built-in one wins.
    ShellWriteAlias(Entry->Alias, nullptr, FALSE);
    const EFI_STATUS Status = ShellWriteAlias(Entry->Alias, Entry->CommandString, TRUE);
    ASSERT_EFI_ERROR(Status);
  });
}

CONST CHAR16 *EFIAPI ShellGetAlias(IN CONST CHAR16 *Alias OPTIONAL, OUT BOOLEAN *Volatile OPTIONAL) {
  if (Alias == nullptr) {
    return ShellHandOut(AliasList());
  }
  UINT32 Attributes = 0;
  CHAR16 *Value = AliasValue(Alias, &Attributes);
  if (Value != nullptr && Volatile != nullptr) {
    *Volatile = (Attributes & EFI_VARIABLE_NON_VOLATILE) == 0;
  }
  return Value != nullptr ? ShellHandOut(Value) : nullptr;
}

// Replace is tested against the alias being written, so that an existing alias is never overwritten silently.
EFI_STATUS EFIAPI ShellSetAlias(IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias OPTIONAL, IN BOOLEAN Replace,
                                IN BOOLEAN Volatile) {
  CONST CHAR16 *Name = Alias != nullptr ? Alias : Command;
  if (Name != nullptr && ShellCommandIsInitialAlias(Name)) {
    return EFI_ACCESS_DENIED;
  }
  if (Command == nullptr || Command[0] == u'\0') {
    return EFI_INVALID_PARAMETER;
  }
  // An alias may not stand for another alias (a chain the line runner would not follow); an alias itself may
  // be defined again.
  if (!Replace && ShellGetAlias(Command, nullptr) != nullptr) {
    return EFI_ACCESS_DENIED;
  }
  return ShellWriteAlias(Name, Alias != nullptr ? Command : nullptr, Volatile);
}
