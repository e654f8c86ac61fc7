#include <Library/ShellLevel1CommandsLib.h>

#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Level1Commands.h"

constinit EFI_HII_HANDLE gShellLevel1HiiHandle = nullptr;

namespace {

constexpr UINT32 kLevel = 1;

CONST CHAR16 *EFIAPI Level1ManFileName() { return u"ShellCommands"; }
}  // namespace

SHELL_ARG_PACKAGE *Level1ParseArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table,
                                        OUT SHELL_STATUS *Status) {
  EFI_STATUS Bound = ShellLibReinitialize();
  ASSERT_EFI_ERROR(Bound);
  Bound = ShellCommandInitCollation();
  ASSERT_EFI_ERROR(Bound);
  SHELL_ARG_PACKAGE *Package = nullptr;
  CHAR16 *Problem = nullptr;
  const EFI_STATUS Parsed = ShellArgsParse(Table, &Package, &Problem, FALSE);
  *Status = SHELL_SUCCESS;
  if (Parsed == EFI_VOLUME_CORRUPTED && Problem != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PROBLEM, gShellLevel1HiiHandle, Command, Problem);
    PoolFree(Problem);
    *Status = SHELL_INVALID_PARAMETER;
  } else {
    ASSERT_EFI_ERROR(Parsed);
  }
  return Package;
}

CONST CHAR16 *Level1SingleValue(IN CONST CHAR16 *Command, IN SHELL_ARG_PACKAGE *Package, OUT SHELL_STATUS *Status) {
  *Status = 0;
  if (ShellArgsGetPositional(Package, 2) != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel1HiiHandle, Command);
    *Status = SHELL_INVALID_PARAMETER;
    return nullptr;
  }
  CONST CHAR16 *Value = ShellArgsGetPositional(Package, 1);
  if (Value == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel1HiiHandle, Command);
    *Status = SHELL_INVALID_PARAMETER;
  }
  return Value;
}

BOOLEAN Level1NumberValue(IN CONST CHAR16 *Command, IN CONST CHAR16 *Text, OUT UINT64 *Value) {
  if (EFI_ERROR(ShellTextToUint64(Text, Value, FALSE, FALSE))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PARAM_INV, gShellLevel1HiiHandle, Command, Text);
    return FALSE;
  }
  return TRUE;
}

// The other script-flow commands register here as their handlers land.
EFI_STATUS EFIAPI ShellLevel1CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  gShellLevel1HiiHandle = Level1PublishStrings(ImageHandle);
  if (gShellLevel1HiiHandle == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  ShellCommandRegister(u"stall", ShellCommandRunStall, Level1ManFileName, kLevel, u"", FALSE, gShellLevel1HiiHandle,
                       STR_GET_HELP_STALL);
  ShellCommandRegister(u"exit", ShellCommandRunExit, Level1ManFileName, kLevel, u"", TRUE, gShellLevel1HiiHandle,
                       STR_GET_HELP_EXIT);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellLevel1CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (gShellLevel1HiiHandle != nullptr) {
    HiiUnpublishPackageList(gShellLevel1HiiHandle);
    gShellLevel1HiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}
