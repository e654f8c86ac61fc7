/*
 * Prints help for the commands that match a name or pattern. RunHelp settles the target and the
 * sections, and ShowMatching walks a sorted list of the registered and dynamic commands, built by
 * HelpInsertSorted. For each match the shell's help text is tried first and then ShowDynamic; when
 * nothing in the list gave a result, the target itself is looked up. An alias is also matched
 * through the command it stands for. The name list and the help texts are pool buffers, freed by
 * the code that asked for them.
 */
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/HiiLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Level3Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kHelpFlags[] = {{u"-usage", ShellFlagPlain},
                                          {u"-section", ShellFlagRestValues},
                                          {u"-verbose", ShellFlagPlain},
                                          {u"-v", ShellFlagPlain},
                                          {nullptr, ShellFlagPlain}};

constexpr CONST CHAR16 kListSections[] = u"NAME";
constexpr CONST CHAR16 kUsageSections[] = u"NAME,SYNOPSIS";
constexpr CONST CHAR16 kDefaultSections[] = u"NAME,SYNOPSIS,OPTIONS,DESCRIPTION,EXAMPLES";

// The collation calls take non-const pointers. The cast is for passing text to them, not for
// changing it, as literals come through here too.
CHAR16 *Mutable(CONST CHAR16 *Text) {
  return const_cast<CHAR16 *>(Text);
}

BOOLEAN Matches(CONST CHAR16 *Name, CONST CHAR16 *Pattern) {
  return gShellCollation->MetaiMatch(gShellCollation, Mutable(Name), Mutable(Pattern));
}

// A name matches the pattern itself or, when the pattern is an alias, the command it stands for.
BOOLEAN MatchesTarget(CONST CHAR16 *Name, CONST CHAR16 *Target, CONST CHAR16 *Aliased) {
  return Matches(Name, Target) || (Aliased != nullptr && Matches(Name, Aliased));
}

// Every command of every dynamic command handle; the walk stops at the first handle that does not answer.
template <typename Body>
VOID ForEachDynamic(Body &&Visit) {
  // The handle array ends with a null handle and is freed after the walk, also when Visit stops it
  // early by returning FALSE.
  EFI_HANDLE *Handles = HandleParsingHandlesWithProtocol(&gEfiShellDynamicCommandProtocolGuid);
  for (EFI_HANDLE *Handle = Handles; Handle != nullptr && *Handle != nullptr; ++Handle) {
    EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Dynamic = nullptr;
    if (EFI_ERROR(
            gBS->HandleProtocol(*Handle, &gEfiShellDynamicCommandProtocolGuid, reinterpret_cast<VOID **>(&Dynamic))) ||
        !Visit(Dynamic)) {
      break;
    }
  }
  ShellFreeIfSet(Handles);
}

// The names one after another, each with its NUL, in collation order, and an empty name at the end.
struct NameList {
  CHAR16 *Names = nullptr;
  UINTN Size = 0;
};

}  // namespace

EFI_STATUS HelpInsertSorted(IN OUT CHAR16 **List, IN OUT UINTN *ListSize, IN CONST CHAR16 *Name) {
  // An empty name would read as the end of the list and hide what follows it.
  if (Name == nullptr || Name[0] == u'\0') {
    return EFI_SUCCESS;
  }
  const UINTN Bytes = StrSize(Name);
  // A null list counts as one holding just its end mark, 2 bytes, so a first name ls gives a size
  // of 8. The mark is then read from the new block, which has to come back zeroed for that.
  const UINTN OldSize = *List == nullptr ? sizeof(CHAR16) : *ListSize;
  auto *Grown = static_cast<CHAR16 *>(PoolRealloc(*List == nullptr ? 0 : *ListSize, OldSize + Bytes, *List));
  if (Grown == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *List = Grown;
  *ListSize = OldSize + Bytes;
  CHAR16 *Place = Grown;
  // Equal names are stepped over, so a duplicate is kept and goes in behind the earlier one.
  while (*Place != u'\0' && gShellCollation->StriColl(gShellCollation, Place, Mutable(Name)) <= 0) {
    Place += StrLen(Place) + 1;
  }
  // The tail includes the end mark. To put echo, 10 bytes, between cp and ls, OldSize is 14, Place
  // is at byte 6 and the 8 bytes from there move up by 10.
  const UINTN Tail = OldSize - UINTN(reinterpret_cast<UINT8 *>(Place) - reinterpret_cast<UINT8 *>(Grown));
  CopyMem(reinterpret_cast<UINT8 *>(Place) + Bytes, Place, Tail);
  CopyMem(Place, Name, Bytes);
  return EFI_SUCCESS;
}

EFI_STATUS HelpShowCommandText(IN CONST CHAR16 *Command, IN CONST CHAR16 *Sections OPTIONAL, IN BOOLEAN Brief) {
  CHAR16 *Text = nullptr;
  EFI_STATUS Status = gShellProtocolInstance->GetHelpText(Command, Sections, &Text);
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(Text);
    return Status;
  }
  // An empty text counts as not found, so that callers go on to their next source.
  if (Text == nullptr || Text[0] == u'\0') {
    ShellFreeIfSet(Text);
    return EFI_NOT_FOUND;
  }
  for (UINTN Length = StrLen(Text);
       Length > 0 && (Text[Length - 1] == u'\r' || Text[Length - 1] == u'\n' || Text[Length - 1] == u' '); --Length) {
    Text[Length - 1] = u'\0';
  }
  if (Brief) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HELP_COMMAND, gShellLevel3HiiHandle, Command, Text);
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HELP_GENERIC, gShellLevel3HiiHandle, Text);
  }
  PoolFree(Text);
  return EFI_SUCCESS;
}

namespace {

VOID ReportMissing(EFI_STATUS Status, CONST CHAR16 *Name) {
  ShellPrintHiiAt(-1, -1, nullptr, Status == EFI_DEVICE_ERROR ? STR_HELP_INV : STR_HELP_NF, gShellLevel3HiiHandle,
                  Name);
}

// The help of a listed name that has no text of its own: that of a dynamic command it matches. TRUE when
// one was shown (or, as the last status seen says, nothing went wrong).
BOOLEAN ShowDynamic(CONST CHAR16 *Listed, CONST CHAR16 *Sections, BOOLEAN Brief) {
  EFI_STATUS Last = EFI_NOT_FOUND;
  BOOLEAN Shown = FALSE;
  BOOLEAN Any = FALSE;
  CONST CHAR16 *Aliased = gShellProtocolInstance->GetAlias(Listed, nullptr);
  ForEachDynamic([&](EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Dynamic) {
    Any = TRUE;
    // Last starts afresh with each handle, so what it holds after the walk comes from the last one
    // visited. A break, or a handle that does not match, leaves it at success.
    Last = EFI_SUCCESS;
    if (ShellLibCheckExecutionBreak()) {
      return FALSE;
    }
    if (MatchesTarget(Dynamic->CommandName, Listed, Aliased)) {
      Last = HelpShowCommandText(Dynamic->CommandName, Sections, Brief);
      if (EFI_ERROR(Last)) {
        ReportMissing(Last, Dynamic->CommandName);
      }
      Shown = Shown || !EFI_ERROR(Last);
    }
    return TRUE;
  });
  // Any stays FALSE when no dynamic command could be visited, and that counts as not found.
  if (!Any) {
    ReportMissing(EFI_NOT_FOUND, Listed);
    return FALSE;
  }
  if (!Shown && EFI_ERROR(Last)) {
    ReportMissing(Last, Listed);
  }
  return Shown || !EFI_ERROR(Last);
}

NameList AllCommandNames() {
  NameList List;
  ShellForEach<SHELL_COMMAND_ENTRY>(&mRegisteredCommandList, [&](SHELL_COMMAND_ENTRY *Entry) {
    // A failed insertion leaves the list as it was, so the name is missing from it but the rest
    // can still be used.
    HelpInsertSorted(&List.Names, &List.Size, Entry->CommandString);
  });
  ForEachDynamic([&](EFI_SHELL_DYNAMIC_COMMAND_PROTOCOL *Dynamic) {
    HelpInsertSorted(&List.Names, &List.Size, Dynamic->CommandName);
    return TRUE;
  });
  return List;
}

SHELL_STATUS ShowMatching(CONST CHAR16 *Target, CONST CHAR16 *Sections, BOOLEAN Brief) {
  NameList List = AllCommandNames();
  CONST CHAR16 *Aliased = gShellProtocolInstance->GetAlias(Target, nullptr);
  BOOLEAN Found = FALSE;
  for (CONST CHAR16 *Name = List.Names; Name != nullptr && *Name != u'\0' && !ShellLibCheckExecutionBreak();
       Name += StrLen(Name) + 1) {
    if (MatchesTarget(Name, Target, Aliased)) {
      const BOOLEAN Shown =
          !EFI_ERROR(HelpShowCommandText(Name, Sections, Brief)) || ShowDynamic(Name, Sections, Brief);
      // Shown is worked out before it is joined to Found, so later matches are still printed after
      // a first success.
      Found = Found || Shown;
    }
  }
  ShellFreeIfSet(List.Names);
  if (Found) {
    return SHELL_SUCCESS;
  }
  // The target may name a program whose page is a man file.
  const EFI_STATUS Status = HelpShowCommandText(Target, Sections, FALSE);
  if (!EFI_ERROR(Status)) {
    return SHELL_SUCCESS;
  }
  ReportMissing(Status, Target);
  return SHELL_NOT_FOUND;
}

SHELL_STATUS RunHelp(SHELL_ARG_PACKAGE *Package) {
  const BOOLEAN Verbose = ShellArgsHasFlag(Package, u"-verbose") || ShellArgsHasFlag(Package, u"-v");
  CONST CHAR16 *Section = ShellArgsGetValue(Package, u"-section");
  const BOOLEAN Usage = ShellArgsHasFlag(Package, u"-usage");
  // Just the three together conflict. With two, the choice of Sections below takes -section before
  // -usage and -usage before -verbose.
  if (Usage && Section != nullptr && Verbose) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_CON, gShellLevel3HiiHandle, u"help");
    return SHELL_INVALID_PARAMETER;
  }
  if (ShellArgsGetPositional(Package, 2) != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel3HiiHandle, u"help");
    return SHELL_INVALID_PARAMETER;
  }
  CONST CHAR16 *Target = ShellArgsGetPositional(Package, 1);
  if (Target == nullptr && ShellArgsHasFlag(Package, u"-?")) {
    Target = u"help";
  }
  CONST CHAR16 *Sections = Section != nullptr ? Section : Usage ? kUsageSections : Verbose ? nullptr : kDefaultSections;
  // Without a target, the commands are listed with their NAME section, whatever sections the flags
  // asked for.
  const BOOLEAN Brief = Target == nullptr;
  if (Brief) {
    Target = u"*";
    Sections = kListSections;
  }
  if (gShellCollation->StriColl(gShellCollation, Mutable(Target), Mutable(u"special")) == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HELP_SC_HEADER, gShellLevel3HiiHandle);
    // The table holds the characters that a format would take, so it is printed as an argument.
    CHAR16 *Table = HiiLookupString(gShellLevel3HiiHandle, STR_HELP_SC_DATA, nullptr);
    if (Table != nullptr) {
      ShellPrintAt(-1, -1, u"%s", Table);
      PoolFree(Table);
    }
    return SHELL_SUCCESS;
  }
  const SHELL_STATUS Status = ShowMatching(Target, Sections, Brief);
  // The test is on the text, so an explicit * gets the footer as well as a plain listing.
  if (StrCompare(Target, u"*") == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_HELP_FOOTER, gShellLevel3HiiHandle);
  }
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunHelp(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(u"help", kHelpFlags, FALSE, RunHelp);
}
