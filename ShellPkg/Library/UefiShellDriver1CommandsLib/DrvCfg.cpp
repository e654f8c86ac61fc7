/*
 * Runs drvcfg: checks the words and hands the work to the HII forms or to the older configuration
 * protocol. DrvcfgCommandMain tries the forms flags first and falls back to the legacy flags. In
 * both cases Run checks files, default type, handles, missing file names and conflicts in that
 * order, and the first failure decides the message. Request then carries the language, type and
 * handles to RunForms or RunLegacy, and RunForms may itself turn to RunLegacy.
 */
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/HiiConfigAccess.h>

#include "DrvCfg.h"

namespace {

// Tried first: the forms of drivers that publish them.
constexpr SHELL_FLAG_ITEM kFormsFlags[] = {
    {u"-s", ShellFlagPlain}, {u"-l", ShellFlagValue}, {u"-f", ShellFlagValue},
    {u"-o", ShellFlagValue}, {u"-i", ShellFlagValue}, {nullptr, ShellFlagPlain},
};
// The older configuration protocol, when the words do not fit the first table.
constexpr SHELL_FLAG_ITEM kLegacyFlags[] = {
    {u"-c", ShellFlagPlain}, {u"-s", ShellFlagPlain}, {u"-v", ShellFlagPlain},
    {u"-l", ShellFlagValue}, {u"-f", ShellFlagValue}, {nullptr, ShellFlagPlain},
};

// A message may use fewer texts than are passed: STR_GEN_FILE_NF reads the command and First, and
// the null Second and Third stay unread.
SHELL_STATUS Refuse(EFI_STRING_ID Message, CONST CHAR16 *First, CONST CHAR16 *Second = nullptr,
                    CONST CHAR16 *Third = nullptr) {
  DrvcfgPrint(Message, u"drvcfg", First, Second, Third);
  return SHELL_INVALID_PARAMETER;
}

// -i needs an existing file, -o a new one; a missing name is refused later, after the handles.
SHELL_STATUS CheckFiles(SHELL_ARG_PACKAGE *Package) {
  CONST CHAR16 *In = ShellArgsGetValue(Package, u"-i");
  if (In != nullptr && EFI_ERROR(ShellLibFileExists(In))) {
    return Refuse(STR_GEN_FILE_NF, In);
  }
  CONST CHAR16 *Out = ShellArgsGetValue(Package, u"-o");
  // Refusing a file that already exists keeps the export from writing over it.
  if (Out != nullptr && !EFI_ERROR(ShellLibFileExists(Out))) {
    return Refuse(STR_GEN_FILE_EXIST, Out);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ReadDefaultType(SHELL_ARG_PACKAGE *Package, UINT32 *DefaultType) {
  *DefaultType = 0;
  if (!ShellArgsHasFlag(Package, u"-f")) {
    return SHELL_SUCCESS;
  }
  CONST CHAR16 *Text = ShellArgsGetValue(Package, u"-f");
  if (Text == nullptr) {
    return Refuse(STR_GEN_NO_VALUE, u"-f");
  }
  UINT64 Number = 0;
  // The protocol takes a 32-bit type, so the range is checked before the cast, which would turn
  // 0x100000001 into 1.
  if (EFI_ERROR(ShellTextToUint64(Text, &Number, FALSE, FALSE)) || Number > 0xFFFFFFFFULL) {
    return Refuse(STR_GEN_PARAM_INV, Text, u"-f");
  }
  *DefaultType = static_cast<UINT32>(Number);
  return SHELL_SUCCESS;
}

// Words 1 to 3 as handles: a number that names no handle is refused, anything else counts as absent.
SHELL_STATUS ReadHandles(SHELL_ARG_PACKAGE *Package, DRIVER1_TYPED_HANDLE (&Typed)[3]) {
  for (UINTN Index = 0; Index < 3; Index++) {
    // Cleared first, because a missing or non-numeric word skips the rest and must leave a null
    // handle.
    Typed[Index] = {};
    // Position 0 is the command's own name, so the handles start at 1.
    CONST CHAR16 *Text = ShellArgsGetPositional(Package, Index + 1);
    if (Text == nullptr || EFI_ERROR(ShellTextToUint64(Text, &Typed[Index].Number, TRUE, FALSE))) {
      continue;
    }
    Typed[Index].Handle = HandleParsingHandleFromIndex(static_cast<UINTN>(Typed[Index].Number));
    if (Typed[Index].Handle == nullptr) {
      DrvcfgPrint(STR_GEN_INV_HANDLE, u"drvcfg", Text);
      return SHELL_INVALID_PARAMETER;
    }
  }
  return SHELL_SUCCESS;
}

// The pairs that may not be given together, with the names the message shows them by.
SHELL_STATUS CheckConflicts(SHELL_ARG_PACKAGE *Package) {
  struct Conflict {
    CONST CHAR16 *One;
    CONST CHAR16 *Other;
    CONST CHAR16 *ShownFirst;
  };
  constexpr Conflict kConflicts[] = {
      {u"-f", u"-v", u"-v"}, {u"-v", u"-s", u"-v"}, {u"-f", u"-s", u"-s"}, {u"-i", u"-o", u"-i"}};
  // The first pair that matches ends the check: -f, -v and -s together report just -f with -v.
  for (const Conflict &Pair : kConflicts) {
    if (ShellArgsHasFlag(Package, Pair.One) && ShellArgsHasFlag(Package, Pair.Other)) {
      return Refuse(STR_GEN_PARAM_CONFLICT, Pair.ShownFirst, Pair.ShownFirst == Pair.One ? Pair.Other : Pair.One);
    }
  }
  return SHELL_SUCCESS;
}

VOID ShowFormsHandle(EFI_HANDLE Handle) {
  DrvcfgPrint(STR_DRVCFG_LINE_HII, HandleParsingIndexOfHandle(Handle));
}

// The forms handles, then the older protocol's controllers; neither found is said once.
SHELL_STATUS ListEverything(CONST CHAR8 *Language) {
  BOOLEAN Listed = FALSE;
  Driver1ForEachHandle(&gEfiHiiConfigAccessProtocolGuid, [&Listed](EFI_HANDLE Handle) {
    ShowFormsHandle(Handle);
    Listed = TRUE;
  });
  // With no action flag and no handle this call lists the controllers of every driver that has a
  // configuration protocol.
  const SHELL_STATUS Legacy = DrvcfgLegacyConfigure(Language, FALSE, 0, FALSE, FALSE, FALSE, nullptr, nullptr, nullptr);
  if (Legacy != SHELL_SUCCESS && !Listed) {
    DrvcfgPrint(STR_DRVCFG_NONE_FOUND);
  }
  return SHELL_SUCCESS;
}

struct Request {
  CONST CHAR8 *Language;
  UINT32 DefaultType;
  DRIVER1_TYPED_HANDLE Typed[3];
};

SHELL_STATUS RunLegacy(SHELL_ARG_PACKAGE *Package, CONST Request &Asked) {
  const SHELL_STATUS Status = DrvcfgLegacyConfigure(Asked.Language, ShellArgsHasFlag(Package, u"-f"), Asked.DefaultType,
                                                    ShellArgsHasFlag(Package, u"-c"), ShellArgsHasFlag(Package, u"-v"),
                                                    ShellArgsHasFlag(Package, u"-s"), Asked.Typed[0].Handle,
                                                    Asked.Typed[1].Handle, Asked.Typed[2].Handle);
  // ConfigureDriver returns this for a handle with neither version of the configuration protocol;
  // the number shown is the one typed as the first word.
  if (Status == SHELL_UNSUPPORTED) {
    DrvcfgPrint(STR_DRVCFG_NOT_SUPPORTED, static_cast<UINTN>(Asked.Typed[0].Number));
  }
  return Status;
}

SHELL_STATUS RunForms(SHELL_ARG_PACKAGE *Package, CONST Request &Asked) {
  EFI_HANDLE Handle = Asked.Typed[0].Handle;
  CONST CHAR16 *In = ShellArgsGetValue(Package, u"-i");
  CONST CHAR16 *Out = ShellArgsGetValue(Package, u"-o");
  const BOOLEAN Files = In != nullptr || Out != nullptr;
  // The older protocol takes over when the handle has no HII config access or when -s or -f asks
  // for something the forms route does not do, provided no file is named.
  if ((Handle != nullptr && !Driver1HandleHas(Handle, &gEfiHiiConfigAccessProtocolGuid)) ||
      ShellArgsHasFlag(Package, u"-s") || ShellArgsHasFlag(Package, u"-f")) {
    return Files ? SHELL_SUCCESS : RunLegacy(Package, Asked);
  }
  // The order of these two tests does not matter, as CheckConflicts has already refused -i
  // together with -o.
  if (In != nullptr) {
    return DrvcfgImport(Handle, In);
  }
  if (Out != nullptr) {
    return DrvcfgExport(Handle, Out);
  }
  if (Handle == nullptr) {
    return ListEverything(Asked.Language);
  }
  ShowFormsHandle(Handle);
  return SHELL_SUCCESS;
}

SHELL_STATUS Run(SHELL_ARG_PACKAGE *Package, BOOLEAN Forms) {
  // The command's name counts too, so 4 allows a driver, a device and a child handle.
  if (ShellArgsCountPositional(Package) > 4) {
    DrvcfgPrint(STR_GEN_TOO_MANY, u"drvcfg");
    return SHELL_INVALID_PARAMETER;
  }
  return Driver1WithLanguage(u"drvcfg", Package, nullptr, [Package, Forms](CONST CHAR8 *Language) {
    Request Asked{Language, 0, {}};
    SHELL_STATUS Status = CheckFiles(Package);
    if (Status == SHELL_SUCCESS) {
      Status = ReadDefaultType(Package, &Asked.DefaultType);
    }
    if (Status == SHELL_SUCCESS) {
      Status = ReadHandles(Package, Asked.Typed);
    }
    constexpr CONST CHAR16 *kFileFlags[] = {u"-i", u"-o"};
    // Testing Status in each round keeps an earlier failure from being replaced and a second
    // message from being printed.
    for (CONST CHAR16 *Flag : kFileFlags) {
      if (Status == SHELL_SUCCESS && ShellArgsHasFlag(Package, Flag) && ShellArgsGetValue(Package, Flag) == nullptr) {
        Status = Refuse(STR_GEN_NO_VALUE, Flag);
      }
    }
    if (Status == SHELL_SUCCESS) {
      Status = CheckConflicts(Package);
    }
    if (Status != SHELL_SUCCESS) {
      return Status;
    }
    return Forms ? RunForms(Package, Asked) : RunLegacy(Package, Asked);
  });
}

}  // namespace

SHELL_STATUS EFIAPI DrvcfgCommandMain(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  ShellLibReinitialize();
  ShellCommandInitCollation();
  SHELL_ARG_PACKAGE *Package = nullptr;
  // Two positions are the command's name and one handle. "drvcfg -c" fails this parse because -c
  // is not in the table, and "drvcfg 1A 2B" parses but has three positions; both go on to the
  // legacy flags. No problem text is requested, since a failure here is not yet an error.
  if (!EFI_ERROR(ShellArgsParse(kFormsFlags, &Package, nullptr, FALSE)) && ShellArgsCountPositional(Package) <= 2) {
    const SHELL_STATUS Status = Run(Package, TRUE);
    ShellArgsFree(Package);
    return Status;
  }
  // Releases the package of a parse that succeeded but held too many words, before the same words
  // are parsed again.
  ShellArgsFree(Package);
  return Driver1WithArguments(u"drvcfg", kLegacyFlags, [](SHELL_ARG_PACKAGE *Legacy) { return Run(Legacy, FALSE); });
}
