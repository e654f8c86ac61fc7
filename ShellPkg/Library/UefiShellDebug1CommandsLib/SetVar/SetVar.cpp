/*
 * Shows a UEFI variable as hex bytes, or writes it when data items follow the name. RunSetVar
 * checks the flags, name and GUID, then calls Show or Set. Both go through ReadVariable: Show
 * needs the data, Set only the attributes of a variable that already exists. Set assembles the
 * complete value in one buffer before it calls SetVariable, so a bad item leaves the stored
 * variable untouched.
 */
#include "SetVar.h"

#include <Internal/ShellPool.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

// Only -guid takes a value; the null name ends the list.
constexpr SHELL_FLAG_ITEM kSetVarFlags[] = {{u"-guid", ShellFlagValue},
                                            {u"-bs", ShellFlagPlain},
                                            {u"-rt", ShellFlagPlain},
                                            {u"-nv", ShellFlagPlain},
                                            {nullptr, ShellFlagPlain}};

// The first flag given twice, or NULL.
CONST CHAR16 *DuplicateFlag(SHELL_ARG_PACKAGE *Package) {
  // Package is the list head, so the walk ends when it comes back to it. The cast relies on the
  // link being at the start of SHELL_ARG_ENTRY. Entries without a name are not flags and are
  // skipped.
  for (EFI_LIST_ENTRY *One = GetFirstNode(Package); One != Package; One = GetNextNode(Package, One)) {
    CONST auto *First = reinterpret_cast<CONST SHELL_ARG_ENTRY *>(One);
    if (First->Name == nullptr) {
      continue;
    }
    // Starting after One compares each pair once and keeps an entry from matching itself.
    for (EFI_LIST_ENTRY *Two = GetNextNode(Package, One); Two != Package; Two = GetNextNode(Package, Two)) {
      CONST auto *Second = reinterpret_cast<CONST SHELL_ARG_ENTRY *>(Two);
      if (Second->Name != nullptr && StrCompare(First->Name, Second->Name) == 0) {
        return First->Name;
      }
    }
  }
  return nullptr;
}

// The variable in a pool buffer (*Data NULL when it cannot be read).
EFI_STATUS ReadVariable(CONST CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINT8 **Data, UINTN *Size) {
  *Data = nullptr;
  *Size = 0;
  // With a size of 0 and no buffer, this call only asks for the size, so EFI_BUFFER_TOO_SMALL is
  // the expected answer.
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), Guid, Attributes, Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    // Success here would bring no data, so it becomes EFI_NOT_FOUND and callers never get success
    // with a null buffer.
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  *Data = static_cast<UINT8 *>(PoolAllocZero(*Size));
  if (*Data == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = gRT->GetVariable(const_cast<CHAR16 *>(Name), Guid, Attributes, Size, *Data);
  if (EFI_ERROR(Status)) {
    // Freed here so that a caller that sees an error has nothing to release.
    PoolFree(*Data);
    *Data = nullptr;
  }
  return Status;
}

SHELL_STATUS Show(CONST CHAR16 *Name, EFI_GUID *Guid) {
  UINT32 Attributes = 0;
  UINT8 *Data = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(ReadVariable(Name, Guid, &Attributes, &Data, &Size))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SETVAR_ERROR_GET, gDebug1PackageHandle, u"setvar", Guid, Name);
    return SHELL_ACCESS_DENIED;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_SETVAR_PRINT, gDebug1PackageHandle, Guid, Name, Size);
  for (UINTN Index = 0; Index < Size; Index++) {
    ShellPrintAt(-1, -1, u"%02x ", Data[Index]);
  }
  ShellPrintAt(-1, -1, u"\r\n");
  // ReadVariable passed ownership of the buffer to this method.
  PoolFree(Data);
  return SHELL_SUCCESS;
}

SHELL_STATUS CannotSet(CONST CHAR16 *Name, CONST EFI_GUID *Guid) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_SETVAR_ERROR_SET, gDebug1PackageHandle, u"setvar", Guid, Name);
  return SHELL_ACCESS_DENIED;
}

// The items after the name, converted twice: once for the total size, once into the buffer.
SHELL_STATUS Set(SHELL_ARG_PACKAGE *Package, CONST CHAR16 *Name, EFI_GUID *Guid) {
  UINT32 Attributes = 0;
  UINT8 *Old = nullptr;
  UINTN OldSize = 0;
  // An existing variable keeps its attributes and the flags are ignored, because SetVariable
  // refuses a write whose attributes differ. The flags count only when the read fails.
  if (EFI_ERROR(ReadVariable(Name, Guid, &Attributes, &Old, &OldSize))) {
    // Runtime access requires boot service access, so -rt sets both. With -rt and -nv the result
    // is 2 | 4 | 1, which is 7.
    Attributes =
        (ShellArgsHasFlag(Package, u"-bs") ? EFI_VARIABLE_BOOTSERVICE_ACCESS : 0) |
        (ShellArgsHasFlag(Package, u"-rt") ? EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS : 0) |
        (ShellArgsHasFlag(Package, u"-nv") ? EFI_VARIABLE_NON_VOLATILE : 0);
  }
  ShellFreeIfSet(Old);
  const UINTN Count = ShellArgsCountPositional(Package);
  UINTN Total = 0;
  for (UINTN Index = 2; Index < Count; Index++) {
    CONST CHAR16 *Item = ShellArgsGetPositional(Package, Index);
    UINTN Size = 0;
    // With no buffer and a size of 0, the parser is expected to answer EFI_BUFFER_TOO_SMALL and
    // give the needed size. An item without a leading = is rejected unparsed.
    const EFI_STATUS Status = Item[0] == u'=' ? SetVarParseDataItem(Item + 1, nullptr, &Size) : EFI_INVALID_PARAMETER;
    if (Status != EFI_BUFFER_TOO_SMALL) {
      if (Status == EFI_INVALID_PARAMETER) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"setvar",
                        Item[0] == u'=' ? Item + 1 : Item);
      }
      return CannotSet(Name, Guid);
    }
    Total += Size;
  }
  // Asks for at least one byte, so a total of zero is not mistaken for a failed allocation.
  auto *Data = static_cast<UINT8 *>(PoolAllocZero(Total != 0 ? Total : 1));
  if (Data == nullptr) {
    return CannotSet(Name, Guid);
  }
  ShellPoolGuard Guard{Data};
  UINTN Used = 0;
  for (UINTN Index = 2; Index < Count; Index++) {
    // Size goes in as the room left and comes back as the bytes used. For items of 2 and 3 bytes,
    // Total is 5 and the calls are offered 5 and then 3.
    UINTN Size = Total - Used;
    if (EFI_ERROR(SetVarParseDataItem(ShellArgsGetPositional(Package, Index) + 1, Data + Used, &Size))) {
      return CannotSet(Name, Guid);
    }
    Used += Size;
  }
  if (EFI_ERROR(gRT->SetVariable(const_cast<CHAR16 *>(Name), Guid, Attributes, Total, Data))) {
    return CannotSet(Name, Guid);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS RunSetVar(SHELL_ARG_PACKAGE *Package) {
  if (CONST CHAR16 *Duplicate = DuplicateFlag(Package); Duplicate != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_DUPLICATE, gDebug1PackageHandle, u"setvar", Duplicate);
    return SHELL_INVALID_PARAMETER;
  }
  if (ShellArgsCountPositional(Package) < 2) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gDebug1PackageHandle, u"setvar");
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *Name = ShellArgsGetPositional(Package, 1);
  // The global variable namespace applies unless -guid replaces it below.
  EFI_GUID Guid = gEfiGlobalVariableGuid;
  if (ShellArgsHasFlag(Package, u"-guid")) {
    CONST CHAR16 *Text = ShellArgsGetValue(Package, u"-guid");
    // A text GUID has 32 digits and four hyphens, so any other length is refused before parsing.
    if (Text == nullptr || StrLen(Text) != 36 || EFI_ERROR(StrParseGuid(Text, &Guid))) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INVALID, gDebug1PackageHandle, u"setvar",
                      Text != nullptr ? Text : u"-guid");
      return SHELL_INVALID_PARAMETER;
    }
  }
  // A count of 2 is the command and the name alone, which means show.
  return ShellArgsCountPositional(Package) == 2 ? Show(Name, &Guid) : Set(Package, Name, &Guid);
}

}  // namespace

SHELL_STATUS EFIAPI SetVarCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"setvar", kSetVarFlags, FALSE, RunSetVar);
}
