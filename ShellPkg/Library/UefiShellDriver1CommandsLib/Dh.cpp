/*
 * Implements the dh command, which lists handles with their protocols or, with the word decode,
 * translates between protocol names and GUIDs. Control passes from argument parsing through
 * language selection into RunDh, which picks one of three routes: decoding, a single typed handle,
 * or a walk over many handles. Both handle routes end in ShowHandle, which gets the protocol text
 * from DhHandleProtocolText and hands over to DhShowDriverInfo for -d. Message texts come from the
 * string package behind gShellDriver1HiiHandle, so that handle must be set before the command
 * runs.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/PrintLib.h>

#include "DhDriverInfo.h"
#include "Driver1Commands.h"

namespace {

// Only -p and -l expect a value; the entry with a null name ends the table.
constexpr SHELL_FLAG_ITEM kDhFlags[] = {
    {u"-p", ShellFlagValue},   {u"-d", ShellFlagPlain}, {u"-v", ShellFlagPlain},   {u"-verbose", ShellFlagPlain},
    {u"-sfo", ShellFlagPlain}, {u"-l", ShellFlagValue}, {nullptr, ShellFlagPlain},
};

// The switches of one run, filled once in RunDh. Language is borrowed: Driver1WithLanguage frees a
// typed language as soon as its callback returns, so no copy of this struct may outlive the run.
struct DhOptions {
  BOOLEAN Verbose;
  BOOLEAN Sfo;
  BOOLEAN DriverInfo;
  CONST CHAR8 *Language;
};

VOID PrintMissingValue(CONST CHAR16 *Flag) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gShellDriver1HiiHandle, u"dh", Flag);
}

// "name: GUID", or the GUID that has no name.
VOID PrintDecodedGuid(CONST EFI_GUID *Guid, CONST CHAR8 *Language) {
  // The name is a pool text owned here, and the guard frees it after either message.
  CHAR16 *Name = HandleParsingGuidName(Guid, Language);
  ShellPoolGuard Guard{Name};
  if (Name != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT_DECODE, gShellDriver1HiiHandle, Name, Guid);
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_NO_GUID_FOUND, gShellDriver1HiiHandle, Guid);
  }
}

SHELL_STATUS DecodeAllGuids(CONST CHAR8 *Language) {
  UINTN Count = 0;
  // A first call without a buffer only asks for the number of GUIDs. Any answer other than
  // EFI_BUFFER_TOO_SMALL leaves nothing to list, and that counts as success.
  if (HandleParsingListAllGuids(nullptr, &Count) != EFI_BUFFER_TOO_SMALL) {
    return SHELL_SUCCESS;
  }
  auto *Guids = static_cast<EFI_GUID *>(PoolAllocZero(Count * sizeof(EFI_GUID)));
  if (Guids == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Guard{Guids};
  if (EFI_ERROR(HandleParsingListAllGuids(Guids, &Count))) {
    return SHELL_SUCCESS;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    PrintDecodedGuid(&Guids[Index], Language);
  }
  return SHELL_SUCCESS;
}

// Without -p every known GUID is listed. With -p the value is tried as a GUID first and as a name
// second, and a name that is not found still ends in SHELL_SUCCESS, where ShowByProtocol answers
// SHELL_NOT_FOUND.
SHELL_STATUS Decode(SHELL_ARG_PACKAGE *Package, CONST CHAR8 *Language) {
  if (!ShellArgsHasFlag(Package, u"-p")) {
    return DecodeAllGuids(Language);
  }
  CONST CHAR16 *Value = ShellArgsGetValue(Package, u"-p");
  if (Value == nullptr) {
    PrintMissingValue(u"-p");
    return SHELL_INVALID_PARAMETER;
  }
  if (DhIsGuidText(Value)) {
    EFI_GUID Guid;
    DhGuidFromText(Value, &Guid);
    PrintDecodedGuid(&Guid, Language);
    return SHELL_SUCCESS;
  }
  CONST EFI_GUID *Guid = nullptr;
  if (EFI_ERROR(HandleParsingGuidFromName(Value, Language, &Guid))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_NO_NAME_FOUND, gShellDriver1HiiHandle, Value);
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT_DECODE, gShellDriver1HiiHandle, Value, Guid);
  }
  return SHELL_SUCCESS;
}

// Multiple tells a row of a listing from a single handle asked for by number. -sfo takes
// precedence: that branch returns early, so -v and -d change nothing in it.
VOID ShowHandle(EFI_HANDLE Handle, CONST DhOptions &Options, BOOLEAN Multiple) {
  const UINTN Number = HandleParsingIndexOfHandle(Handle);
  if (Options.Sfo) {
    CHAR16 *Text = DhHandleProtocolText(Handle, Options.Language, u";", FALSE, FALSE);
    ShellPoolGuard Guard{Text};
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT_SFO, gShellDriver1HiiHandle,
                    Multiple ? u"HandlesInfo" : u"HandleInfo", u"DriverName", u"ControllerName", Number, u"DevPath",
                    Text != nullptr ? Text : u"");
    return;
  }
  // The one-item-per-line layout is kept for a single handle with -v. A listing with -v still gets
  // the verbose details, but joined by spaces.
  const BOOLEAN Long = !Multiple && Options.Verbose;
  CHAR16 *Text = DhHandleProtocolText(Handle, Options.Language, Long ? u"\r\n" : u" ", Options.Verbose, TRUE);
  ShellPoolGuard Guard{Text};
  if (Long) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT_SINGLE, gShellDriver1HiiHandle, Number, Handle,
                    Text != nullptr ? Text : u"");
  } else {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT, gShellDriver1HiiHandle, Number, Text != nullptr ? Text : u"");
  }
  if (Options.DriverInfo) {
    DhShowDriverInfo(Handle, Options.Language);
  }
}

SHELL_STATUS ShowAllHandles(CONST EFI_GUID *Protocol, CONST DhOptions &Options) {
  // Headings are left out of -sfo output. Otherwise the heading shows the protocol's name, or its
  // GUID when no name is known.
  if (!Options.Sfo) {
    CHAR16 *Name = Protocol != nullptr ? HandleParsingGuidName(Protocol, nullptr) : nullptr;
    ShellPoolGuard Guard{Name};
    if (Protocol == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DH_HEADER, gShellDriver1HiiHandle);
    } else if (Name != nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT_ALL_HEADER, gShellDriver1HiiHandle, Name);
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DH_OUTPUT_GUID_HEADER, gShellDriver1HiiHandle, Protocol);
    }
  }
  // Options is captured by reference, which works because the walk ends before this function
  // returns. A user break comes back as SHELL_ABORTED.
  return Driver1ForEachHandle(Protocol, [&Options](EFI_HANDLE Handle) { ShowHandle(Handle, Options, TRUE); });
}

// The listing by -p: a GUID as typed, known or not, else a protocol name.
SHELL_STATUS ShowByProtocol(CONST CHAR16 *Value, CONST DhOptions &Options) {
  if (DhIsGuidText(Value)) {
    EFI_GUID Guid;
    DhGuidFromText(Value, &Guid);
    return ShowAllHandles(&Guid, Options);
  }
  CONST EFI_GUID *Guid = nullptr;
  if (EFI_ERROR(HandleParsingGuidFromName(Value, Options.Language, &Guid))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DH_NO_NAME_FOUND, gShellDriver1HiiHandle, Value);
    return SHELL_NOT_FOUND;
  }
  return ShowAllHandles(Guid, Options);
}

// The order of the tests matters: decode is recognised first because it may be combined with -p,
// while any other word together with -p is refused as one argument too many.
SHELL_STATUS RunDh(SHELL_ARG_PACKAGE *Package, CONST CHAR8 *Language) {
  const DhOptions Options = {ShellArgsHasFlag(Package, u"-v") || ShellArgsHasFlag(Package, u"-verbose"),
                             ShellArgsHasFlag(Package, u"-sfo"), ShellArgsHasFlag(Package, u"-d"), Language};
  const BOOLEAN ByProtocol = ShellArgsHasFlag(Package, u"-p");
  CONST CHAR16 *Value = ShellArgsGetPositional(Package, 1);
  // StriColl ignores case and answers 0 for equal texts, so "Decode" works too. The casts are
  // there because the protocol takes non-const strings.
  if (Value != nullptr &&
      gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Value), const_cast<CHAR16 *>(u"decode")) == 0) {
    return Decode(Package, Language);
  }
  if (Value != nullptr) {
    if (ByProtocol) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"dh");
      return SHELL_INVALID_PARAMETER;
    }
    DRIVER1_TYPED_HANDLE Typed;
    if (!Driver1ReadHandle(u"dh", Value, &Typed)) {
      return SHELL_INVALID_PARAMETER;
    }
    ShowHandle(Typed.Handle, Options, FALSE);
    return SHELL_SUCCESS;
  }
  if (!ByProtocol) {
    return ShowAllHandles(nullptr, Options);
  }
  CONST CHAR16 *Protocol = ShellArgsGetValue(Package, u"-p");
  if (Protocol == nullptr) {
    PrintMissingValue(u"-p");
    return SHELL_INVALID_PARAMETER;
  }
  return ShowByProtocol(Protocol, Options);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDh(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"dh", kDhFlags, [](SHELL_ARG_PACKAGE *Package) {
    // The command name counts as a positional, so "dh 5" gives 2 and "dh 5 6" gives 3, which is
    // refused.
    if (ShellArgsCountPositional(Package) > 2) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"dh");
      return SHELL_INVALID_PARAMETER;
    }
    return Driver1WithLanguage(u"dh", Package, "en-us",
                               [Package](CONST CHAR8 *Language) { return RunDh(Package, Language); });
  });
}
