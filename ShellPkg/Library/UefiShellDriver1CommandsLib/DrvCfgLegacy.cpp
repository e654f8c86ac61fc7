/*
 * Lists, validates, sets or resets to defaults the options of drivers that publish a driver
 * configuration protocol. DrvcfgLegacyConfigure fixes the plan and the drivers, ConfigureDriver
 * opens the protocol and picks a language, ConfigureController goes through a controller and its
 * children, and ConfigureOne makes the call the plan asks for. After options are set or defaults
 * forced, DrvcfgProcessAction carries out what the driver requested, which can be a platform
 * reset. A failure on one controller is kept in a shared Result while the walk goes on.
 */
#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverConfiguration.h>

#include "DrvCfg.h"

namespace {

// What one run over the drivers does; none of the three flags set means it only lists.
struct ConfigurePlan {
  BOOLEAN ForceDefaults;
  UINT32 DefaultType;
  BOOLEAN ValidateOptions;
  BOOLEAN SetOptions;
};

// The first code of Supported ("en-US" of "en-US;fr", "eng" of "engfra") as a text of at most 15 characters.
VOID FirstLanguage(CONST CHAR8 *Supported, BOOLEAN Tags, CHAR8 (&First)[16]) {
  UINTN Length = 0;
  // The limit of 15 leaves room for the terminator. Without Tags the codes are three letters each
  // with nothing between them, so the length alone ends the first one.
  while (Length < 15 && Supported[Length] != '\0' && Supported[Length] != ';' && (Tags || Length < 3)) {
    First[Length] = Supported[Length];
    Length++;
  }
  First[Length] = '\0';
}

// Runs the driver's own options dialogue between two screen clearings.
EFI_STATUS SetOptionsOnClearScreen(EFI_DRIVER_CONFIGURATION2_PROTOCOL *Config, EFI_HANDLE Controller, EFI_HANDLE Child,
                                   CHAR8 *Language, EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED *Action) {
  gST->ConOut->ClearScreen(gST->ConOut);
  const EFI_STATUS Status = Config->SetOptions(Config, Controller, Child, Language, Action);
  gST->ConOut->ClearScreen(gST->ConOut);
  return Status;
}

// Borrows everything it points to: Language is the pool text that ConfigureDriver's guard frees,
// and Plan refers to the caller's object, so a context must not outlive that call.
struct DriverContext {
  EFI_HANDLE Driver;
  EFI_DRIVER_CONFIGURATION2_PROTOCOL *Config;
  CHAR8 *Language;
  CONST ConfigurePlan &Plan;
};

// One controller, or one child of it, after its line has been printed: the plan's member call and its result.
VOID ConfigureOne(CONST DriverContext &Context, EFI_HANDLE Controller, EFI_HANDLE Child, auto &&PrintLine,
                  SHELL_STATUS *Result) {
  PrintLine();
  EFI_DRIVER_CONFIGURATION2_PROTOCOL *Config = Context.Config;
  // Starts as None, so a driver that succeeds without writing an action is taken to need nothing.
  EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED Action = EfiDriverConfigurationActionNone;
  // Just one branch runs, in the order force, validate, set; DrvcfgLegacyConfigure chooses its
  // heading in the same order, and the two must agree.
  if (Context.Plan.ForceDefaults) {
    const EFI_STATUS Status = Config->ForceDefaults(Config, Controller, Child, Context.Plan.DefaultType, &Action);
    if (EFI_ERROR(Status)) {
      DrvcfgPrint(STR_DRVCFG_FORCE_FAILED, Status);
      *Result = SHELL_DEVICE_ERROR;
      return;
    }
    DrvcfgPrint(STR_DRVCFG_DEF_FORCED);
  } else if (Context.Plan.ValidateOptions) {
    const EFI_STATUS Status = Config->OptionsValid(Config, Controller, Child);
    if (EFI_ERROR(Status)) {
      DrvcfgPrint(STR_DRVCFG_OPTIONS_NOT_VALID, Status);
      *Result = SHELL_DEVICE_ERROR;
    } else {
      DrvcfgPrint(STR_DRVCFG_OPTIONS_VALID);
    }
    // Validation returns no action, so there is nothing to process.
    return;
  } else if (Context.Plan.SetOptions) {
    const EFI_STATUS Status = SetOptionsOnClearScreen(Config, Controller, Child, Context.Language, &Action);
    // The dialogue cleared the screen and with it the line printed at the start, so the line is
    // printed again for the result to follow.
    PrintLine();
    if (EFI_ERROR(Status)) {
      DrvcfgPrint(STR_DRVCFG_NOT_SET, Status);
      *Result = SHELL_DEVICE_ERROR;
      return;
    }
    DrvcfgPrint(STR_DRVCFG_SET_OK);
  } else {
    // Listing makes no driver call; this ends the line that PrintLine left open.
    gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(u"\r\n"));
    return;
  }
  // Reached after defaults were forced or options set, where the message just printed ends in
  // "Action Required is " and the action's text completes it.
  DrvcfgProcessAction(Context.Driver, Controller, Child, Action);
}

VOID ConfigureController(CONST DriverContext &Context, EFI_HANDLE Controller, BOOLEAN AllChildren, EFI_HANDLE OnlyChild,
                         SHELL_STATUS *Result) {
  const UINTN Driver = HandleParsingIndexOfHandle(Context.Driver);
  const UINTN Number = HandleParsingIndexOfHandle(Controller);
  CONST CHAR8 *Supported = Context.Config->SupportedLanguages;
  // A named child is configured alone, without its controller. With no child named the controller
  // comes first, followed by all its children if AllChildren is set.
  if (OnlyChild == nullptr) {
    ConfigureOne(
        Context, Controller, nullptr, [&] { DrvcfgPrint(STR_DRVCFG_CTRL_LANG, Driver, Number, Supported); }, Result);
  }
  if (!AllChildren && OnlyChild == nullptr) {
    return;
  }
  Driver1ForEachMatch(Context.Driver, Controller, HandleRelationChild, [&](EFI_HANDLE Child) {
    if (OnlyChild == nullptr || OnlyChild == Child) {
      const UINTN ChildNumber = HandleParsingIndexOfHandle(Child);
      ConfigureOne(
          Context, Controller, Child,
          [&] { DrvcfgPrint(STR_DRVCFG_CHILD_LANG, Driver, Number, ChildNumber, Supported); }, Result);
    }
    // TRUE keeps the walk going, even after the wanted child was found.
    return TRUE;
  });
}

// The driver's own options without a controller, then what it asks for on each of its controllers.
VOID SetDriverOptions(CONST DriverContext &Context) {
  EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED Action = EfiDriverConfigurationActionNone;
  const EFI_STATUS Status = SetOptionsOnClearScreen(Context.Config, nullptr, nullptr, Context.Language, &Action);
  // Printed after the dialogue, as the second clearing would have wiped it.
  DrvcfgPrint(STR_DRVCFG_ALL_LANG, HandleParsingIndexOfHandle(Context.Driver), Context.Config->SupportedLanguages);
  if (EFI_ERROR(Status)) {
    DrvcfgPrint(STR_DRVCFG_NOT_SET, Status);
    return;
  }
  DrvcfgPrint(STR_DRVCFG_SET_OK);
  // The call above named no controller, so the one action it returned is applied to each
  // controller of the driver in turn.
  Driver1ForEachMatch(Context.Driver, nullptr, HandleRelationController, [&](EFI_HANDLE Controller) {
    DrvcfgProcessAction(Context.Driver, Controller, nullptr, Action);
    return TRUE;
  });
}

SHELL_STATUS ConfigureDriver(EFI_HANDLE Driver, CONST CHAR8 *Language, CONST ConfigurePlan &Plan, BOOLEAN AllChildren,
                             EFI_HANDLE DeviceHandle, EFI_HANDLE ChildHandle) {
  EFI_DRIVER_CONFIGURATION2_PROTOCOL *Config = nullptr;
  BOOLEAN Tags = TRUE;
  if (EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiDriverConfiguration2ProtocolGuid, reinterpret_cast<VOID **>(&Config),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    // The older protocol has the same members in the same order, so one pointer type serves both.
    // They differ in the language codes, RFC 4646 tags in the newer and ISO 639-2 codes in the
    // older, and Tags records which form applies.
    Tags = FALSE;
    if (EFI_ERROR(gBS->OpenProtocol(Driver, &gEfiDriverConfigurationProtocolGuid, reinterpret_cast<VOID **>(&Config),
                                    gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
      return SHELL_UNSUPPORTED;
    }
  }
  CHAR8 First[16] = {};
  if (Config->SupportedLanguages != nullptr) {
    FirstLanguage(Config->SupportedLanguages, Tags, First);
  }
  // Candidates are tried in order up to the closing null: the language asked for, then the
  // driver's first. With "en-US;fr" supported, asking for "fr" gives "fr" and asking for "de"
  // gives "en-US".
  CHAR8 *Best = Config->SupportedLanguages == nullptr
                    ? nullptr
                    : PickBestLanguage(Config->SupportedLanguages, Tags ? PickRfc4646 : PickIso639,
                                       Language != nullptr ? Language : "", First, static_cast<CHAR8 *>(nullptr));
  ShellPoolGuard Guard{Best};
  // Also the case when the driver states no supported languages at all.
  if (Best == nullptr) {
    DrvcfgPrint(STR_GEN_NO_VALUE, u"drvcfg", u"-l");
    return SHELL_INVALID_PARAMETER;
  }
  const DriverContext Context{Driver, Config, Best, Plan};
  // Setting options with no device named concerns the driver as a whole and skips the walk over
  // single controllers.
  if (Plan.SetOptions && DeviceHandle == nullptr) {
    SetDriverOptions(Context);
    return SHELL_SUCCESS;
  }
  SHELL_STATUS Result = SHELL_SUCCESS;
  Driver1ForEachMatch(Driver, nullptr, HandleRelationController, [&](EFI_HANDLE Controller) {
    if (DeviceHandle == nullptr || DeviceHandle == Controller) {
      ConfigureController(Context, Controller, AllChildren, ChildHandle, &Result);
    }
    return TRUE;
  });
  return Result;
}

VOID WaitForEnter(CONST CHAR16 *What) {
  DrvcfgPrint(STR_DRVCFG_ENTER_S, What);
  ShellPromptForAnswer(ShellPromptEnterToContinue, nullptr, nullptr);
}

}  // namespace

EFI_STATUS DrvcfgProcessAction(IN EFI_HANDLE DriverImageHandle, IN EFI_HANDLE ControllerHandle,
                               IN EFI_HANDLE ChildHandle OPTIONAL, IN EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED Action) {
  switch (Action) {
    case EfiDriverConfigurationActionNone:
      DrvcfgPrint(STR_DRVCFG_NONE);
      return EFI_SUCCESS;
    case EfiDriverConfigurationActionStopController:
      DrvcfgPrint(STR_DRVCFG_STOP);
      WaitForEnter(u"stop controller");
      // Disconnecting waits for the Enter above. A null ChildHandle detaches the driver from the
      // whole controller, otherwise just from that child.
      gBS->DisconnectController(ControllerHandle, DriverImageHandle, ChildHandle);
      DrvcfgPrint(STR_DRVCFG_CTRL_S, u"stopped");
      return EFI_SUCCESS;
    case EfiDriverConfigurationActionRestartController: {
      DrvcfgPrint(STR_DRVCFG_RESTART_S, u"controller");
      WaitForEnter(u"restart controller");
      gBS->DisconnectController(ControllerHandle, DriverImageHandle, ChildHandle);
      // ConnectController expects a list that ends in null; naming this driver gives it
      // precedence, and TRUE also connects the children again.
      EFI_HANDLE Drivers[] = {DriverImageHandle, nullptr};
      gBS->ConnectController(ControllerHandle, Drivers, nullptr, TRUE);
      DrvcfgPrint(STR_DRVCFG_CTRL_S, u"restarted");
      return EFI_SUCCESS;
    }
    case EfiDriverConfigurationActionRestartPlatform:
      DrvcfgPrint(STR_DRVCFG_RESTART_S, u"platform");
      WaitForEnter(u"restart platform");
      // A successful reset does not come back here.
      gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

SHELL_STATUS DrvcfgLegacyConfigure(IN CONST CHAR8 *Language OPTIONAL, IN BOOLEAN ForceDefaults, IN UINT32 DefaultType,
                                   IN BOOLEAN AllChildren, IN BOOLEAN ValidateOptions, IN BOOLEAN SetOptions,
                                   IN EFI_HANDLE DriverImageHandle OPTIONAL, IN EFI_HANDLE DeviceHandle OPTIONAL,
                                   IN EFI_HANDLE ChildHandle OPTIONAL) {
  // Setting is dropped when -c is given without a named child, so -s with -c merely lists the
  // controllers and their children.
  const ConfigurePlan Plan{ForceDefaults, DefaultType, ValidateOptions,
                           SetOptions && !(ChildHandle == nullptr && AllChildren)};
  if (Plan.ForceDefaults) {
    DrvcfgPrint(STR_DRVCFG_FORCE_D, DefaultType);
  } else if (Plan.ValidateOptions) {
    DrvcfgPrint(STR_DRVCFG_VALIDATE);
  } else if (Plan.SetOptions) {
    DrvcfgPrint(STR_DRVCFG_SET);
  }
  constexpr CONST EFI_GUID *kProtocols[] = {&gEfiDriverConfigurationProtocolGuid, &gEfiDriverConfiguration2ProtocolGuid,
                                            nullptr};
  EFI_HANDLE *Every = DriverImageHandle == nullptr ? HandleParsingHandlesWithProtocols(kProtocols) : nullptr;
  ShellPoolGuard Guard{Every};
  // Ends in null like the list in Every, so the loop below treats one named driver and a full
  // search alike.
  EFI_HANDLE One[] = {DriverImageHandle, nullptr};
  EFI_HANDLE *Drivers = DriverImageHandle != nullptr ? One : Every;
  if (Drivers == nullptr || Drivers[0] == nullptr) {
    return SHELL_NOT_FOUND;
  }
  SHELL_STATUS Result = SHELL_SUCCESS;
  for (EFI_HANDLE *Driver = Drivers; *Driver != nullptr; Driver++) {
    const SHELL_STATUS Status = ConfigureDriver(*Driver, Language, Plan, AllChildren, DeviceHandle, ChildHandle);
    // A later success does not clear an earlier failure, but a later failure replaces it: a device
    // error, a success and an invalid parameter in turn return the invalid parameter.
    if (Status != SHELL_SUCCESS) {
      Result = Status;
    }
  }
  return Result;
}
