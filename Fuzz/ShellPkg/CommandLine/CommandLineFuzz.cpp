// Arbitrary command-line text: splitting (plain, quote-keeping and literal), parsing against a flag table,
// number conversion and path clean-up. Nothing may crash or read past the text, and the splits must agree on
// the number of parameters, which the start-up options rely on.
#include <Library/MemoryAllocationLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <UnicodeCollationService.h>

#include <cstdlib>
#include <vector>

#include "Core/Machine.h"
#include "ShellParametersProtocol.h"

namespace {

constexpr SHELL_FLAG_ITEM kTable[] = {
    {u"-d", ShellFlagValue},     {u"-v", ShellFlagPlain},     {u"-a", ShellFlagPrefixed}, {u"-r", ShellFlagRestValues},
    {u"-t", ShellFlagTwoValues}, {u"-s", ShellFlagTimeValue}, {nullptr, ShellFlagPlain}};

// One machine for the whole run, with what the parser compares names with.
void StartMachine() {
  static hostfw::Machine *Machine = nullptr;
  if (Machine != nullptr) {
    return;
  }
  Machine = new hostfw::Machine();
  EFI_HANDLE Handle = nullptr;
  UnicodeCollationInstall(Machine->BootServices(), &Handle);
  UefiBootServicesTableLibConstructor(Machine->FirmwareImage(), Machine->SystemTable());
  UefiRuntimeServicesTableLibConstructor(Machine->FirmwareImage(), Machine->SystemTable());
  char Language[] = "en-US";
  gRT->SetVariable(const_cast<CHAR16 *>(u"PlatformLang"), &gEfiGlobalVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   sizeof(Language), Language);
  if (EFI_ERROR(ShellCommandLibConstructor(Machine->FirmwareImage(), Machine->SystemTable()))) {
    std::abort();
  }
}

UINTN Split(const CHAR16 *Text, int How, EFI_STATUS *Status, CHAR16 ***Argv) {
  UINTN Argc = 0;
  *Status = How == 2 ? ShellSplitLiterally(Text, Argv, &Argc) : ShellSplitCommandLine(Text, How == 1, Argv, &Argc);
  return Argc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, size_t Size) {
  StartMachine();
  // Exactly the input's characters and a NUL, so any read past the NUL is out of bounds.
  std::vector<CHAR16> Text(Size / 2 + 1, 0);
  for (size_t Index = 0; Index + 1 < Size; Index += 2) {
    Text[Index / 2] = static_cast<CHAR16>(Data[Index] | (Data[Index + 1] << 8));
  }
  EFI_STATUS Statuses[3];
  CHAR16 **Vectors[3] = {};
  UINTN Counts[3];
  for (int How = 0; How < 3; ++How) {
    Counts[How] = Split(Text.data(), How, &Statuses[How], &Vectors[How]);
  }
  for (int How = 1; How < 3; ++How) {
    if (Statuses[How] != Statuses[0] || (!EFI_ERROR(Statuses[0]) && Counts[How] != Counts[0])) {
      std::abort();
    }
  }
  if (!EFI_ERROR(Statuses[0]) && Counts[0] > 0) {
    SHELL_ARG_PACKAGE *Package = nullptr;
    CHAR16 *Problem = nullptr;
    const BOOLEAN NumbersAreValues = Size > 0 && (Data[0] & 1) != 0;
    if (!EFI_ERROR(ShellArgsParseArgv(kTable, &Package, &Problem, Vectors[0], Counts[0], NumbersAreValues))) {
      ShellArgsGetValue(Package, u"-a");
      ShellArgsGetValue(Package, u"-r");
      ShellArgsGetPositional(Package, ShellArgsCountPositional(Package) - 1);
    }
    ShellArgsFree(Package);
    if (Problem != nullptr) {
      PoolFree(Problem);
    }
  }
  for (int How = 0; How < 3; ++How) {
    ShellFreeArguments(Vectors[How]);
  }
  for (int Flags = 0; Flags < 4; ++Flags) {
    UINT64 Value = 0;
    ShellTextToUint64(Text.data(), &Value, (Flags & 1) != 0, (Flags & 2) != 0);
  }
  ShellTextToUintn(Text.data());
  std::vector<CHAR16> Path = Text;
  ShellPathCleanUp(Path.data());
  CHAR16 *Unquoted = nullptr;
  if (!EFI_ERROR(ShellStrDupWithoutQuotes(Text.data(), &Unquoted))) {
    PoolFree(Unquoted);
  }
  return 0;
}
