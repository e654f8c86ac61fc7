// What the driver-model commands share: their string package, its messages and the handle numbers they read.
#pragma once

#include <Library/BaseLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>

enum : EFI_STRING_ID {
  STR_DRIVER1_LANGUAGE_NAME = 1,
  STR_GEN_PROBLEM,
  STR_GEN_TOO_MANY,
  STR_GEN_TOO_FEW,
  STR_GEN_NO_VALUE,
  STR_GEN_INV_HANDLE,
  STR_GEN_HANDLE_NOT,
  STR_HANDLE_RESULT,
  STR_DH_HEADER,
  STR_DH_OUTPUT_ALL_HEADER,
  STR_DH_OUTPUT_GUID_HEADER,
  STR_DH_OUTPUT,
  STR_DH_OUTPUT_SINGLE,
  STR_DH_OUTPUT_SFO,
  STR_DH_OUTPUT_DECODE,
  STR_DH_NO_GUID_FOUND,
  STR_DH_NO_NAME_FOUND,
  STR_UNLOAD_CONF,
  STR_CONNECT_NONE,
  STR_DISCONNECT_RESULT,
  STR_DH_CONTROLLER_NAME,
  STR_DH_CONTROLLER_TYPE,
  STR_DH_MANAGED_BY,
  STR_DH_MANAGED_DRIVER,
  STR_DH_PARENTS,
  STR_DH_PARENT,
  STR_DH_CHILDREN,
  STR_DH_CHILD,
  STR_DH_DRIVER_NAME,
  STR_DH_DRIVER_IMAGE,
  STR_DH_DRIVER_TYPE,
  STR_DH_MANAGING,
  STR_DH_MANAGED_CONTROLLER,
  STR_DH_MANAGED_CHILD,
  STR_OPENINFO_HEADER,
  STR_OPENINFO_LINE,
  STR_OPENINFO_CONTROLLER_LINE,
  STR_GEN_SFO_HEADER,
  STR_DRIVERS_HEADER,
  STR_DRIVERS_LINE,
  STR_DRIVERS_SFO_LINE,
  STR_DEVICES_HEADER,
  STR_DEVICES_LINE,
  STR_DEVICES_SFO_LINE,
  STR_DEVTREE_LINE,
  STR_DRVDIAG_HEADER,
  STR_DRVDIAG_DRIVER,
  STR_DRVDIAG_COMBINATION,
  STR_DRVDIAG_NO_CONTROLLERS,
  STR_GEN_PROTOCOL_NF,
  STR_GEN_FILE_NF,
  STR_GEN_FILE_EXIST,
  STR_GEN_FILE_OPEN_FAIL,
  STR_FILE_READ_FAIL,
  STR_FILE_WRITE_FAIL,
  STR_GEN_PARAM_INV,
  STR_GEN_PARAM_CONFLICT,
  STR_GEN_UEFI_FUNC_ERROR,
  STR_DRVCFG_LINE_HII,
  STR_DRVCFG_NONE_FOUND,
  STR_DRVCFG_NOT_SUPPORTED,
  STR_DRVCFG_IN_FILE_NF,
  STR_DRVCFG_DONE_HII,
  STR_DRVCFG_COMP,
  STR_DRVCFG_FORCE_D,
  STR_DRVCFG_VALIDATE,
  STR_DRVCFG_SET,
  STR_DRVCFG_ALL_LANG,
  STR_DRVCFG_CTRL_LANG,
  STR_DRVCFG_CHILD_LANG,
  STR_DRVCFG_NOT_SET,
  STR_DRVCFG_SET_OK,
  STR_DRVCFG_FORCE_FAILED,
  STR_DRVCFG_DEF_FORCED,
  STR_DRVCFG_OPTIONS_NOT_VALID,
  STR_DRVCFG_OPTIONS_VALID,
  STR_DRVCFG_NONE,
  STR_DRVCFG_STOP,
  STR_DRVCFG_RESTART_S,
  STR_DRVCFG_ENTER_S,
  STR_DRVCFG_CTRL_S,
  STR_GET_HELP_DRVCFG = 87,
  STR_GET_HELP_DRIVERS = 88,
  STR_GET_HELP_DISCONNECT = 89,
  STR_GET_HELP_DH = 90,
  STR_GET_HELP_DEVTREE = 91,
  STR_GET_HELP_DEVICES = 92,
  STR_GET_HELP_CONNECT = 93,
  STR_GET_HELP_OPENINFO = 94,
  STR_GET_HELP_DRVDIAG = 95,
  STR_GET_HELP_RECONNECT = 96,
  STR_GET_HELP_UNLOAD = 97,
};

inline constinit EFI_GUID gShellDriver1HiiGuid = {
    0x0af0b742, 0x63ec, 0x45bd, {0x8d, 0xb6, 0x71, 0xad, 0x7f, 0x2f, 0xe8, 0xe8}};

extern EFI_HII_HANDLE gShellDriver1HiiHandle;
// TRUE while reconnect runs: connect then takes the child number of the disconnect as a third value.
extern BOOLEAN mReconnectRunning;

CONST UINT8 *Driver1StringPackages();

SHELL_STATUS EFIAPI ShellCommandRunConnect(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDevices(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDevTree(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunOpenInfo(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDisconnect(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunReconnect(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunUnload(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDrivers(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDrvDiag(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI DrvcfgCommandMain(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
SHELL_STATUS EFIAPI ShellCommandRunDh(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Parses against Table (see ShellCommandWithArguments), runs Body with the package, frees it.
template <typename Body>
SHELL_STATUS Driver1WithArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Body &&Run) {
  return ShellCommandWithArguments(Command, Table, FALSE, gShellDriver1HiiHandle, STR_GEN_PROBLEM, Run);
}

// Runs Body with the 8-bit language the -l value names, else with Default; -l without a value is refused.
template <typename Body>
SHELL_STATUS Driver1WithLanguage(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, IN CONST CHAR8 *Default,
                                 Body &&Run) {
  if (!ShellArgsHasFlag(Package, u"-l")) {
    return Run(Default);
  }
  CONST CHAR16 *Typed = ShellArgsGetValue(Package, u"-l");
  if (Typed == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gShellDriver1HiiHandle, Command, u"-l");
    return SHELL_INVALID_PARAMETER;
  }
  auto *Language = static_cast<CHAR8 *>(PoolAllocZero(StrSize(Typed)));
  if (Language == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  AsciiFormat(Language, StrSize(Typed), "%S", Typed);
  const SHELL_STATUS Status = Run(Language);
  PoolFree(Language);
  return Status;
}

// The walk of a listing: Show gets every handle that carries Protocol (every handle for NULL) in database
// order; a break after a handle ends the walk with SHELL_ABORTED.
template <typename Show>
SHELL_STATUS Driver1ForEachHandle(IN CONST EFI_GUID *Protocol OPTIONAL, Show &&Each) {
  EFI_HANDLE *Handles = HandleParsingHandlesWithProtocol(Protocol);
  SHELL_STATUS Status = SHELL_SUCCESS;
  for (EFI_HANDLE *Handle = Handles; Handle != nullptr && *Handle != nullptr; Handle++) {
    Each(*Handle);
    if (ShellLibCheckExecutionBreak()) {
      Status = SHELL_ABORTED;
      break;
    }
  }
  if (Handles != nullptr) {
    PoolFree(Handles);
  }
  return Status;
}

// The handles HandleParsingMatchRelations selects, in order, until Visit answers FALSE; the number selected
// (0 when the selection fails).
template <typename Visit>
UINTN Driver1ForEachMatch(IN EFI_HANDLE Driver OPTIONAL, IN EFI_HANDLE Controller OPTIONAL, IN HANDLE_RELATION Mask,
                          Visit &&Each) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(HandleParsingMatchRelations(Driver, Controller, Mask, &Count, &Handles))) {
    return 0;
  }
  for (UINTN Index = 0; Index < Count && Each(Handles[Index]); Index++) {
  }
  PoolFree(Handles);
  return Count;
}

// The handler of a listing that takes no words, only -sfo and -l: Show (Sfo, Language) prints it.
template <typename Show>
SHELL_STATUS Driver1RunListing(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table, Show &&List) {
  return Driver1WithArguments(Command, Table, [Command, &List](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsCountPositional(Package) > 1) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellDriver1HiiHandle, Command);
      return SHELL_INVALID_PARAMETER;
    }
    const BOOLEAN Sfo = ShellArgsHasFlag(Package, u"-sfo");
    return Driver1WithLanguage(Command, Package, nullptr,
                               [Sfo, &List](CONST CHAR8 *Language) { return List(Sfo, Language); });
  });
}

// A handle typed as a hexadecimal shell handle number.
struct DRIVER1_TYPED_HANDLE {
  UINT64 Number;
  EFI_HANDLE Handle;
};

// Reads Text as a handle number; when it is no number or names no live handle, prints the not-found message
// with Command and Text and answers FALSE.
BOOLEAN Driver1ReadHandle(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, OUT DRIVER1_TYPED_HANDLE *Typed);
// Whether Handle carries Protocol (asked without opening it for anyone).
BOOLEAN Driver1HandleHas(IN EFI_HANDLE Handle, IN CONST EFI_GUID *Protocol);
// The device's name (from its component names and/or device path, as Flags say) as a pool text, or NULL.
CHAR16 *Driver1DeviceName(IN EFI_HANDLE Handle, IN EFI_SHELL_DEVICE_NAME_FLAGS Flags, IN CONST CHAR8 *Language);
// Whether the driver offers diagnostics (either version of the protocol).
BOOLEAN Driver1OffersDiagnostics(IN EFI_HANDLE Driver);
// The shell status a firmware status of a driver-model call gives.
SHELL_STATUS Driver1ShellStatus(IN EFI_STATUS Status);

// Connects the devices that the console variable VariableName names; EFI_NOT_FOUND when none could be.
EFI_STATUS ConnectConsoleVariable(IN CONST CHAR16 *VariableName);
// Every console variable in turn; TRUE when each of them connected.
BOOLEAN ConnectConsoleVariables();

// dh's text of one handle's protocols (see the handler); NULL without memory or protocols.
CHAR16 *DhHandleProtocolText(IN EFI_HANDLE Handle, IN CONST CHAR8 *Language, IN CONST CHAR16 *Separator,
                             IN BOOLEAN Verbose, IN BOOLEAN ExtraInfo);
// TRUE for exactly five hexadecimal groups of 8, 4, 4, 4 and 12 digits separated by single '-'.
BOOLEAN DhIsGuidText(IN CONST CHAR16 *Text OPTIONAL);
// The GUID of a text DhIsGuidText accepted.
EFI_STATUS DhGuidFromText(IN CONST CHAR16 *Text, OUT EFI_GUID *Guid);
