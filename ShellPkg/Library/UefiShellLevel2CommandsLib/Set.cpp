/*
 * Lists, shows, assigns or deletes shell environment variables, depending on the -d flag and on
 * how many words follow the command. The lambda at the end checks the arguments and then hands
 * over to one helper, which works through the shell's environment calls and prints its own
 * messages. Where gShellProtocolInstance is null, a deletion or an assignment fails and a listing
 * prints nothing.
 */
#include "Level2Commands.h"

namespace {

constexpr CONST CHAR16 *kSet = u"set";
constexpr SHELL_FLAG_ITEM kSetFlags[] = {{u"-d", ShellFlagValue}, {u"-v", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

VOID ShowVariable(CONST CHAR16 *Name, CONST CHAR16 *Value) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_SET_DISP, gShellLevel2HiiHandle, Name, Value);
}

SHELL_STATUS DeleteVariable(CONST CHAR16 *Name, BOOLEAN Volatile) {
  if (Name == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_VALUE, gShellLevel2HiiHandle, kSet, u"-d");
    return SHELL_INVALID_PARAMETER;
  }
  // Setting an empty value is how a variable is removed; there is no separate delete call.
  if (gShellProtocolInstance == nullptr || EFI_ERROR(gShellProtocolInstance->SetEnv(Name, u"", Volatile))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SET_ND, gShellLevel2HiiHandle, kSet, Name);
    return SHELL_DEVICE_ERROR;
  }
  return SHELL_SUCCESS;
}

// The names come one after another, each with its NUL, ended by an empty name.
SHELL_STATUS ListVariables() {
  CONST CHAR16 *Names = gShellProtocolInstance == nullptr ? nullptr : gShellProtocolInstance->GetEnv(nullptr);
  // With the names a and bc, Name moves on by 2 and then by 3 characters and lands on the empty
  // name, which ends the loop.
  for (CONST CHAR16 *Name = Names; Name != nullptr && Name[0] != u'\0'; Name += StrLen(Name) + 1) {
    ShowVariable(Name, gShellProtocolInstance->GetEnv(Name));
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS ShowOneVariable(CONST CHAR16 *Name) {
  CONST CHAR16 *Value = ShellLibGetEnv(Name);
  // An unknown name prints a message, yet the command still returns SHELL_SUCCESS.
  if (Value == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SET_NF, gShellLevel2HiiHandle, kSet, Name);
  } else {
    ShowVariable(Name, Value);
  }
  return SHELL_SUCCESS;
}

// A refusal is the command's status without the error bit: 2 for a name the shell keeps itself.
SHELL_STATUS AssignVariable(CONST CHAR16 *Name, CONST CHAR16 *Value, BOOLEAN Volatile) {
  const EFI_STATUS Status =
      gShellProtocolInstance == nullptr ? EFI_UNSUPPORTED : gShellProtocolInstance->SetEnv(Name, Value, Volatile);
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SET_ERROR_SET, gShellLevel2HiiHandle, kSet, Name);
    return static_cast<UINT32>(Status);
  }
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunSet(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kSet, kSetFlags, [](SHELL_ARG_PACKAGE *Package) {
    CONST CHAR16 *Name = ShellArgsGetPositional(Package, 1);
    const BOOLEAN Delete = ShellArgsHasFlag(Package, u"-d");
    // The name to delete is the value of -d, so a positional word beside it is one too many;
    // without -d the limit is a name and a value.
    if (ShellArgsGetPositional(Package, 3) != nullptr || (Delete && Name != nullptr)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_MANY, gShellLevel2HiiHandle, kSet);
      return SHELL_INVALID_PARAMETER;
    }
    const BOOLEAN Volatile = ShellArgsHasFlag(Package, u"-v");
    if (Delete) {
      return DeleteVariable(ShellArgsGetValue(Package, u"-d"), Volatile);
    }
    if (Name == nullptr) {
      return ListVariables();
    }
    CONST CHAR16 *Value = ShellArgsGetPositional(Package, 2);
    return Value == nullptr ? ShowOneVariable(Name) : AssignVariable(Name, Value, Volatile);
  });
}
