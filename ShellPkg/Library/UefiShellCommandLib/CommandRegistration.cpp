#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "CommandRegistration.h"
#include "SortedInsert.h"

namespace {

// A line looks its first word up several times (alias, type, run) and a script runs a few words over and
// over: entries found are kept in slots picked by a hash of the name and tried before the walk. The hash only
// picks the slot; the name's comparison still decides whether the entry is the one asked for.
constexpr UINTN kFoundSlots = 32;
constinit SHELL_COMMAND_ENTRY *mFound[kFoundSlots] = {};

UINTN FoundSlot(CONST CHAR16 *Name) {
  UINTN Hash = 0;
  for (; *Name != u'\0'; ++Name) {
    Hash = (Hash * 31) + (*Name | 0x20);  // ASCII case folded, so "IF" and "if" share a slot
  }
  return Hash % kFoundSlots;
}

bool Named(CONST SHELL_COMMAND_ENTRY *Entry, CONST CHAR16 *CommandString, INTN *Order) {
  ASSERT(Entry->CommandString != nullptr);
  *Order = gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(CommandString), Entry->CommandString);
  return *Order == 0;
}

// ";Name;" is looked for, not the bare name, so a profile that is part of another (Debug beside Debug1) is
// still listed.
bool ProfileListed(CONST CHAR16 *ProfileName) {
  if (mProfileList == nullptr) {
    return false;
  }
  CHAR16 *Wanted = nullptr;
  UINTN Size = 0;
  if (ShellStrAppendGrow(&Wanted, &Size, u";", 0) == nullptr ||
      ShellStrAppendGrow(&Wanted, &Size, ProfileName, 0) == nullptr ||
      ShellStrAppendGrow(&Wanted, &Size, u";", 0) == nullptr) {
    ShellFreeIfSet(Wanted);
    return false;
  }
  const bool Found = StrStr(mProfileList, Wanted) != nullptr;
  PoolFree(Wanted);
  return Found;
}

VOID AddProfile(CONST CHAR16 *ProfileName) {
  if (ProfileName[0] == u'\0' || ProfileListed(ProfileName)) {
    return;
  }
  if (mProfileList == nullptr) {
    ASSERT(mProfileListSize == 0);
    ShellStrAppendGrow(&mProfileList, &mProfileListSize, u";", 0);
  }
  ShellStrAppendGrow(&mProfileList, &mProfileListSize, ProfileName, 0);
  ShellStrAppendGrow(&mProfileList, &mProfileListSize, u";", 0);
}

}  // namespace

EFI_STATUS EFIAPI ShellCommandRegister(IN CONST CHAR16 *CommandString, IN SHELL_RUN_COMMAND CommandHandler,
                                       IN SHELL_GET_MAN_FILENAME GetManFileName, IN UINT32 ShellMinSupportLevel,
                                       IN CONST CHAR16 *ProfileName, IN BOOLEAN CanAffectLastError,
                                       IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID HelpStringId) {
  ASSERT(CommandString != nullptr && CommandHandler != nullptr && GetManFileName != nullptr && ProfileName != nullptr);
  if (ShellMinSupportLevel > SHELL_SUPPORT_LEVEL) {
    return EFI_UNSUPPORTED;
  }
  if (ShellCommandIsRegistered(CommandString)) {
    return EFI_ALREADY_STARTED;
  }
  SHELL_COMMAND_ENTRY *Entry = static_cast<SHELL_COMMAND_ENTRY *>(PoolAllocZero(sizeof(SHELL_COMMAND_ENTRY)));
  CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(CommandString), CommandString));
  if (Entry == nullptr || Name == nullptr) {
    ShellFreeIfSet(Entry);
    ShellFreeIfSet(Name);
    return EFI_OUT_OF_RESOURCES;
  }
  Entry->CommandString = Name;
  Entry->GetManFileName = GetManFileName;
  Entry->CommandHandler = CommandHandler;
  Entry->CanAffectLastError = CanAffectLastError;
  Entry->HiiHandle = HiiHandle;
  Entry->HelpStringId = HelpStringId;
  AddProfile(ProfileName);
  ShellInsertSorted(&mRegisteredCommandList, Entry, &SHELL_COMMAND_ENTRY::CommandString);
  return EFI_SUCCESS;
}

SHELL_COMMAND_ENTRY *EFIAPI ShellCommandFind(IN CONST CHAR16 *CommandString) {
  INTN Order = 1;
  SHELL_COMMAND_ENTRY *&Slot = mFound[FoundSlot(CommandString)];
  if (Slot != nullptr && ShellCommandSameName(CommandString, Slot->CommandString)) {
    return Slot;
  }
  // The list is in collation order, so the walk stops at the first name that collates after the one sought.
  SHELL_COMMAND_ENTRY *Entry = ShellFindFirst<SHELL_COMMAND_ENTRY>(
      &mRegisteredCommandList,
      [&](SHELL_COMMAND_ENTRY *Candidate) { return Named(Candidate, CommandString, &Order) || Order < 0; });
  if (Order != 0) {
    return nullptr;
  }
  Slot = Entry;
  return Entry;
}

VOID ShellCommandFreeRegistrations() {
  for (SHELL_COMMAND_ENTRY *&Slot : mFound) {
    Slot = nullptr;
  }
  while (!IsListEmpty(&mRegisteredCommandList)) {
    SHELL_COMMAND_ENTRY *Entry = reinterpret_cast<SHELL_COMMAND_ENTRY *>(GetFirstNode(&mRegisteredCommandList));
    RemoveListEntry(&Entry->Link);
    PoolFree(Entry->CommandString);
    PoolFree(Entry);
  }
}

BOOLEAN EFIAPI ShellCommandIsRegistered(IN CONST CHAR16 *CommandString) {
  return ShellCommandFind(CommandString) != nullptr || ShellCommandLookupDynamic(CommandString) != nullptr;
}

// Other images publish dynamic commands through the protocol database.
EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *EFIAPI ShellCommandLookupDynamic(IN CONST CHAR16 *CommandString) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiShellDynamicCommandProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Found = nullptr;
  for (UINTN Index = 0; Index < Count && Found == nullptr; ++Index) {
    EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Command = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiShellDynamicCommandProtocolGuid,
                                      reinterpret_cast<VOID **>(&Command)))) {
      continue;
    }
    if (gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(CommandString),
                                  const_cast<CHAR16 *>(Command->CommandName)) == 0) {
      Found = Command;
    }
  }
  PoolFree(Handles);
  return Found;
}
