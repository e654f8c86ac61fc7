/*
 * Lists, shows, stores and deletes shell aliases. The command first makes its own copy of the
 * second word, the command text, with enclosing quotes taken off, and a pool guard keeps that copy
 * until RunAlias returns. RunAlias then chooses by the flags and the number of words; showing goes
 * through GetAlias, storing and deleting through SetAlias.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/ShellLib.h>

#include "Level3Commands.h"

namespace {

constexpr CONST CHAR16 *kAlias = u"alias";

constexpr SHELL_FLAG_ITEM kAliasFlags[] = {{u"-v", ShellFlagPlain}, {u"-d", ShellFlagValue}, {nullptr, ShellFlagPlain}};

SHELL_STATUS AliasShowEntry(IN CONST CHAR16 *Alias) {
  BOOLEAN Volatile = FALSE;
  CONST CHAR16 *Command = gShellProtocolInstance->GetAlias(Alias, &Volatile);
  if (Command == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel3HiiHandle, kAlias, Alias);
    return SHELL_INVALID_PARAMETER;
  }
  // The star marks a volatile alias, except for the shell's initial ones, which are shown without
  // it even when volatile.
  const CHAR16 Marker = Volatile && !ShellCommandIsInitialAlias(Alias) ? u'*' : u' ';
  ShellPrintHiiAt(-1, -1, nullptr, STR_ALIAS_OUTPUT, gShellLevel3HiiHandle, Marker, Alias, Command);
  return SHELL_SUCCESS;
}

// Missing names the alias for a deletion and the command otherwise.
SHELL_STATUS AliasStoreEntry(IN CONST CHAR16 *Command, IN CONST CHAR16 *Alias OPTIONAL, IN BOOLEAN Replace,
                             IN BOOLEAN Volatile, IN CONST CHAR16 *Missing) {
  // A null Alias makes this a deletion, with Command holding the alias's name.
  const EFI_STATUS Status = gShellProtocolInstance->SetAlias(Command, Alias, Replace, Volatile);
  if (!EFI_ERROR(Status)) {
    return SHELL_SUCCESS;
  }
  if (Status == EFI_ACCESS_DENIED) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_ALIAS_ACCESS_DENIED, gShellLevel3HiiHandle, kAlias);
    return SHELL_ACCESS_DENIED;
  }
  if (Status == EFI_NOT_FOUND) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_ALIAS_NOT_FOUND, gShellLevel3HiiHandle, kAlias, Missing);
    return SHELL_NOT_FOUND;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_ALIAS_ERROR, gShellLevel3HiiHandle, kAlias, Status);
  return SHELL_DEVICE_ERROR;
}

// The ";"-separated list of every alias, one line each; a work copy, since the names are cut out in place.
SHELL_STATUS AliasShowAll() {
  CONST CHAR16 *List = gShellProtocolInstance->GetAlias(nullptr, nullptr);
  if (List == nullptr) {
    return SHELL_SUCCESS;
  }
  ShellPoolGuard Copy{PoolAllocCopy(StrSize(List), List)};
  if (Copy.Buffer == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  for (CHAR16 *Name = static_cast<CHAR16 *>(Copy.Buffer); *Name != u'\0';) {
    CHAR16 *End = Name;
    while (*End != u'\0' && *End != u';') {
      End++;
    }
    // Last is taken before the separator is overwritten, because afterwards each end looks like
    // the end of the list. In ls;cp the first pass shows ls and goes on at c; the second shows cp
    // and stops on the final NUL.
    const BOOLEAN Last = *End == u'\0';
    *End = u'\0';
    // The result is dropped, so an alias that cannot be shown does not cut the listing short.
    AliasShowEntry(Name);
    Name = Last ? End : End + 1;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS TooFew() {
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel3HiiHandle, kAlias);
  return SHELL_INVALID_PARAMETER;
}

SHELL_STATUS RunAlias(SHELL_ARG_PACKAGE *Package, CONST CHAR16 *Alias, CONST CHAR16 *Command) {
  // The positional count includes the command name, which is taken off here.
  const UINTN Count = ShellArgsCountPositional(Package) - 1;
  if (ShellArgsHasFlag(Package, u"-d")) {
    if (ShellArgsHasFlag(Package, u"-v") || Count > 0) {
      return Level3TooMany(kAlias);
    }
    CONST CHAR16 *Name = ShellArgsGetValue(Package, u"-d");
    return Name == nullptr ? TooFew() : AliasStoreEntry(Name, nullptr, TRUE, FALSE, Name);
  }
  if (ShellArgsHasFlag(Package, u"-v")) {
    return Count < 2   ? TooFew()
           : Count > 2 ? Level3TooMany(kAlias)
                       : AliasStoreEntry(Command, Alias, FALSE, TRUE, Command);
  }
  switch (Count) {
    case 0:
      return AliasShowAll();
    case 1:
      return AliasShowEntry(Alias);
    case 2:
      return AliasStoreEntry(Command, Alias, FALSE, FALSE, Command);
    default:
      return Level3TooMany(kAlias);
  }
}

// A command given in double quotes loses them.
CHAR16 *CommandCopy(CONST CHAR16 *Text) {
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Text), Text));
  const UINTN Length = Copy == nullptr ? 0 : StrLen(Copy);
  // The length test keeps a lone quote from counting as both ends. For ls -l in quotes Length is
  // 7: five characters move down over the opening quote and the NUL goes to index 5. CopyMem
  // allows the overlap.
  if (Length >= 2 && Copy[0] == u'"' && Copy[Length - 1] == u'"') {
    CopyMem(Copy, Copy + 1, (Length - 2) * sizeof(CHAR16));
    Copy[Length - 2] = u'\0';
  }
  return Copy;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunAlias(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(kAlias, kAliasFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    CONST CHAR16 *Command = ShellArgsGetPositional(Package, 2);
    ShellPoolGuard Copy{Command == nullptr ? nullptr : CommandCopy(Command)};
    // A null copy means failure only when there was a command to copy; with fewer than two words
    // it is the normal state.
    if (Command != nullptr && Copy.Buffer == nullptr) {
      return SHELL_OUT_OF_RESOURCES;
    }
    return RunAlias(Package, ShellArgsGetPositional(Package, 1), static_cast<CONST CHAR16 *>(Copy.Buffer));
  });
}
