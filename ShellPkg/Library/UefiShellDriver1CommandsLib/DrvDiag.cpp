/*
 * Lists or runs driver diagnostics for combinations of driver, controller and child. The command
 * turns its flags into a plan, the language is added, and RunDrvDiag fills in the handles typed on
 * the command line. Control then narrows from drivers to controllers to children, taking the typed
 * handle where there is one and walking the related handles otherwise. It ends in Diagnose, which
 * prints the combination or runs it. The plan is passed down unchanged, beside one status that
 * keeps the latest failure.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DriverDiagnostics.h>
#include <Protocol/DriverDiagnostics2.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kDrvDiagFlags[] = {
    {u"-c", ShellFlagPlain}, {u"-s", ShellFlagPlain}, {u"-e", ShellFlagPlain},
    {u"-m", ShellFlagPlain}, {u"-l", ShellFlagValue}, {nullptr, ShellFlagPlain},
};

// The enumeration's upper bound is no real diagnostic type, so it can mark that none of -s, -e and
// -m was given.
constexpr EFI_DRIVER_DIAGNOSTIC_TYPE kNoRun = EfiDriverDiagnosticTypeMaximum;

// What to do with every combination reached. A NULL Controller means the driver's controllers are
// walked; a NULL Child means no child, unless Children asks for a walk over them. A NULL Language
// leaves the choice open.
struct DiagnosisPlan {
  EFI_DRIVER_DIAGNOSTIC_TYPE Type;  // kNoRun: list the combinations
  BOOLEAN Children;
  CONST CHAR8 *Language;
  EFI_HANDLE Controller;
  EFI_HANDLE Child;
};

// An RFC 4646 tag ("en-US") rather than an ISO 639-2 code ("eng"); no language counts as one.
BOOLEAN IsTagLanguage(CONST CHAR8 *Language) {
  // The characters are tested from the left, so a string of one letter or none stops at its
  // terminator before index 2 is read. "en-US" has its hyphen there, "eng" a letter.
  return Language == nullptr || (Language[0] != '\0' && Language[1] != '\0' && Language[2] == '-');
}

// Both protocol versions have one layout; Protocol names the one to ask for.
EFI_STATUS RunWith(CONST EFI_GUID *Protocol, EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child,
                   CONST DiagnosisPlan &Plan) {
  EFI_DRIVER_DIAGNOSTICS2_PROTOCOL *Diagnostics = nullptr;
  EFI_STATUS Status =
      gBS->OpenProtocol(Driver, const_cast<EFI_GUID *>(Protocol), reinterpret_cast<VOID **>(&Diagnostics), gImageHandle,
                        nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR8 *Language = HandleParsingPickLanguage(Diagnostics->SupportedLanguages, Plan.Language);
  // The picked language is a pool copy that must outlive the RunDiagnostics call; the guard frees
  // it on return.
  ShellPoolGuard Guard{Language};
  EFI_GUID *ErrorType = nullptr;
  UINTN Size = 0;
  CHAR16 *Buffer = nullptr;
  // The outputs start as NULL so that a driver that sets nothing leaves nothing to free. The
  // result text is released without being shown, and the status alone goes back.
  Status = Diagnostics->RunDiagnostics(Diagnostics, Controller, Child, Plan.Type, Language, &ErrorType, &Size, &Buffer);
  ShellFreeIfSet(ErrorType);
  ShellFreeIfSet(Buffer);
  return Status;
}

// The newer protocol for a tag (or no language), the older one for an ISO 639-2 code; without a language a
// driver that lacks the newer protocol is asked through the older one.
EFI_STATUS RunDiagnosis(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child, CONST DiagnosisPlan &Plan) {
  // "eng" goes to the older protocol and "en-US" to the newer one. A tag has no fallback: if the
  // driver lacks the newer protocol, the open in RunWith fails and that status is the result.
  if (!IsTagLanguage(Plan.Language) ||
      (Plan.Language == nullptr && !Driver1HandleHas(Driver, &gEfiDriverDiagnostics2ProtocolGuid))) {
    return RunWith(&gEfiDriverDiagnosticsProtocolGuid, Driver, Controller, Child, Plan);
  }
  return RunWith(&gEfiDriverDiagnostics2ProtocolGuid, Driver, Controller, Child, Plan);
}

// One driver/controller/child combination, listed or run; a failed run is kept in *Overall.
VOID Diagnose(EFI_HANDLE Driver, EFI_HANDLE Controller, EFI_HANDLE Child, CONST DiagnosisPlan &Plan,
              EFI_STATUS *Overall) {
  // The messages take a number for the child in any case; 0 stands for none.
  const UINTN Numbers[] = {HandleParsingIndexOfHandle(Driver), HandleParsingIndexOfHandle(Controller),
                           Child != nullptr ? HandleParsingIndexOfHandle(Child) : 0};
  // Listing ends here, before any driver code is called.
  if (Plan.Type == kNoRun) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DRVDIAG_COMBINATION, gShellDriver1HiiHandle, Numbers[0], Numbers[1],
                    Numbers[2]);
    return;
  }
  const EFI_STATUS Status = RunDiagnosis(Driver, Controller, Child, Plan);
  ShellPrintHiiAt(-1, -1, nullptr, STR_DISCONNECT_RESULT, gShellDriver1HiiHandle, u"DrvDiag", Numbers[0], Numbers[1],
                  Numbers[2], Status);
  // A later success does not clear an earlier failure, while a later failure replaces it.
  if (EFI_ERROR(Status)) {
    *Overall = Status;
  }
}

VOID DiagnoseController(EFI_HANDLE Driver, EFI_HANDLE Controller, CONST DiagnosisPlan &Plan, EFI_STATUS *Overall) {
  // Without -c there is exactly one combination per controller, with the typed child or none. With
  // -c, Plan.Child is known to be NULL because RunDrvDiag refuses the pair.
  if (!Plan.Children) {
    Diagnose(Driver, Controller, Plan.Child, Plan, Overall);
    return;
  }
  Driver1ForEachMatch(Driver, Controller, HandleRelationChild | HandleRelationDevice, [&](EFI_HANDLE Child) {
    Diagnose(Driver, Controller, Child, Plan, Overall);
    return TRUE;
  });
}

VOID DiagnoseDriver(EFI_HANDLE Driver, CONST DiagnosisPlan &Plan, EFI_STATUS *Overall) {
  const BOOLEAN Listing = Plan.Type == kNoRun;
  if (Listing) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DRVDIAG_DRIVER, gShellDriver1HiiHandle, HandleParsingIndexOfHandle(Driver));
  }
  if (Plan.Controller != nullptr) {
    if (Listing) {
      ShellPrintAt(-1, -1, u"\r\n");
    }
    DiagnoseController(Driver, Plan.Controller, Plan, Overall);
    return;
  }
  // This first walk just counts. The driver's heading is still an open line, and the count decides
  // whether a line break or the "no controllers" text ends it before the second walk prints
  // combinations.
  const UINTN Count = Driver1ForEachMatch(Driver, nullptr, HandleRelationController | HandleRelationDevice,
                                          [&](EFI_HANDLE) { return TRUE; });
  if (Listing) {
    if (Count != 0) {
      ShellPrintAt(-1, -1, u"\r\n");
    } else {
      ShellPrintHiiAt(-1, -1, nullptr, STR_DRVDIAG_NO_CONTROLLERS, gShellDriver1HiiHandle);
    }
  }
  Driver1ForEachMatch(Driver, nullptr, HandleRelationController | HandleRelationDevice, [&](EFI_HANDLE Controller) {
    DiagnoseController(Driver, Controller, Plan, Overall);
    return TRUE;
  });
}

SHELL_STATUS RunDrvDiag(SHELL_ARG_PACKAGE *Package, DiagnosisPlan Plan) {
  DRIVER1_TYPED_HANDLE Typed[3] = {};
  for (UINTN Index = 0; Index < 3; Index++) {
    UINT64 Number = 0;
    // Position 0 is the command's name, so driver, controller and child are positions 1 to 3.
    CONST CHAR16 *Text = ShellArgsGetPositional(Package, Index + 1);
    if (Text != nullptr && !EFI_ERROR(ShellTextToUint64(Text, &Number, TRUE, FALSE))) {
      Typed[Index] = {Number, HandleParsingHandleFromIndex(static_cast<UINTN>(Number))};
    }
  }
  // -c asks for the children to be walked, which contradicts naming one of them.
  if (Plan.Children && Typed[2].Handle != nullptr) {
    return SHELL_INVALID_PARAMETER;
  }
  Plan.Controller = Typed[1].Handle;
  Plan.Child = Typed[2].Handle;
  // A single typed driver is put in a NULL-terminated array, the same shape as the list of all
  // drivers, so one loop serves both.
  EFI_HANDLE One[] = {Typed[0].Handle, nullptr};
  constexpr CONST EFI_GUID *kProtocols[] = {&gEfiDriverDiagnosticsProtocolGuid, &gEfiDriverDiagnostics2ProtocolGuid,
                                            nullptr};
  EFI_HANDLE *Every = Typed[0].Handle == nullptr ? HandleParsingHandlesWithProtocols(kProtocols) : nullptr;
  // The guard gets the allocated list and not Drivers, which may point at the array on the stack.
  ShellPoolGuard Guard{Every};
  EFI_HANDLE *Drivers = Typed[0].Handle != nullptr ? One : Every;
  // No list and an empty list both mean that neither protocol was found, so both are named.
  if (Drivers == nullptr || Drivers[0] == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PROTOCOL_NF, gShellDriver1HiiHandle, u"drvdiag",
                    u"gEfiDriverDiagnosticsProtocolGuid", &gEfiDriverDiagnosticsProtocolGuid);
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PROTOCOL_NF, gShellDriver1HiiHandle, u"drvdiag",
                    u"gEfiDriverDiagnostics2ProtocolGuid", &gEfiDriverDiagnostics2ProtocolGuid);
    return SHELL_NOT_FOUND;
  }
  if (Plan.Type == kNoRun) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_DRVDIAG_HEADER, gShellDriver1HiiHandle);
  }
  EFI_STATUS Overall = EFI_SUCCESS;
  for (EFI_HANDLE *Driver = Drivers; *Driver != nullptr; Driver++) {
    DiagnoseDriver(*Driver, Plan, &Overall);
  }
  return Driver1ShellStatus(Overall);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDrvDiag(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1WithArguments(u"drvdiag", kDrvDiagFlags, [](SHELL_ARG_PACKAGE *Package) {
    const BOOLEAN Standard = ShellArgsHasFlag(Package, u"-s");
    const BOOLEAN Extended = ShellArgsHasFlag(Package, u"-e");
    const BOOLEAN Manufacturing = ShellArgsHasFlag(Package, u"-m");
    // The count includes the command's name, so 4 allows three handles. "-s -e" adds up to 2 and
    // is refused, which is why the order of the choices for Type below does not matter.
    const BOOLEAN TooMany =
        ShellArgsCountPositional(Package) > 4 || (Standard ? 1 : 0) + (Extended ? 1 : 0) + (Manufacturing ? 1 : 0) > 1;
    if (TooMany) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, u"drvdiag");
    }
    const EFI_DRIVER_DIAGNOSTIC_TYPE Type = Standard        ? EfiDriverDiagnosticTypeStandard
                                            : Extended      ? EfiDriverDiagnosticTypeExtended
                                            : Manufacturing ? EfiDriverDiagnosticTypeManufacturing
                                                            : kNoRun;
    const BOOLEAN Children = ShellArgsHasFlag(Package, u"-c");
    // The refusal waits until the language step has run; nothing is diagnosed in that case.
    return Driver1WithLanguage(u"drvdiag", Package, nullptr, [&](CONST CHAR8 *Language) {
      return TooMany ? SHELL_INVALID_PARAMETER : RunDrvDiag(Package, {Type, Children, Language, nullptr, nullptr});
    });
  });
}
