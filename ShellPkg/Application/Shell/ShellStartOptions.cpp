/*
 * Turns the shell's own arguments into Settings in one pass from left to right: known options set
 * bits, and the first other argument after the image's name ends the pass and becomes the command,
 * with all that follows as its options. Options are recognised in Argv but the command is copied
 * from TypedArgv at the same index, so both arrays must run in step.
 */
#include "ShellStartOptions.h"

#include <Internal/ShellPool.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "ShellConfig.h"
#include "ShellStrings.h"

namespace {

struct StartOption {
  CONST CHAR16 *Name;
  UINT16 Bit;
};
// Names must match whole, apart from case. -startup and -nostartup may both be set;
// ShellRunStartup then lets -startup win.
constexpr StartOption kStartOptions[] = {
    {u"-startup", ShellOptStartup},
    {u"-nostartup", ShellOptNoStartup},
    {u"-noconsoleout", ShellOptNoConsoleOut},
    {u"-noconsolein", ShellOptNoConsoleIn},
    {u"-nointerrupt", ShellOptNoInterrupt},
    {u"-nomap", ShellOptNoMap},
    {u"-noversion", ShellOptNoVersion},
    {u"-delay", ShellOptDelay},
    {u"-exit", ShellOptExit},
    {u"-nonest", ShellOptNoNest},
};

bool SameOption(CONST CHAR16 *Argument, CONST CHAR16 *Name) {
  return gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Argument), const_cast<CHAR16 *>(Name)) == 0;
}

// The runner splits the rebuilt line again, so each argument goes in as it was written, quotes and '^' escapes
// included: a quoted or escaped |, >, %, # or quote stays literal.
EFI_STATUS TakeCommand(CHAR16 **TypedArgv, UINTN Argc, UINTN Index, SHELL_START_OPTIONS *Settings) {
  UINTN NameSize = 0;
  UINTN OptionsSize = 0;
  if (ShellStrAppendGrow(&Settings->FileName, &NameSize, TypedArgv[Index], 0) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A command takes the place of startup.nsh, unless -startup is also given.
  Settings->Options |= ShellOptNoStartup;
  for (UINTN Next = Index + 1; Next < Argc; ++Next) {
    // The space goes in only once there is text, so "ls -l fs0:" gives FileName "ls" and
    // FileOptions "-l fs0:". FileOptions must therefore be NULL on entry.
    if ((Settings->FileOptions != nullptr &&
         ShellStrAppendGrow(&Settings->FileOptions, &OptionsSize, u" ", 0) == nullptr) ||
        ShellStrAppendGrow(&Settings->FileOptions, &OptionsSize, TypedArgv[Next], 0) == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

// -delay takes the next argument (a leading ':' skipped) when it is a number; otherwise that argument stays.
bool TakeDelay(CONST CHAR16 *Next, SHELL_START_OPTIONS *Settings) {
  if (Next == nullptr) {
    return false;
  }
  UINT64 Seconds = 0;
  if (EFI_ERROR(ShellTextToUint64(Next[0] == u':' ? Next + 1 : Next, &Seconds, FALSE, FALSE))) {
    return false;
  }
  Settings->StartupDelay = UINTN(Seconds);
  return true;
}

}  // namespace

EFI_STATUS ShellProcessStartOptions(IN CHAR16 **Argv, IN CHAR16 **TypedArgv, IN UINTN Argc,
                                    IN OUT SHELL_START_OPTIONS *Settings) {
  Settings->Options = 0;
  Settings->StartupDelay = kShellDefaultStartupDelay;
  for (UINTN Index = 0; Index < Argc; ++Index) {
    CONST CHAR16 *Argument = Argv[Index];
    const StartOption *Known = nullptr;
    for (const StartOption &Option : kStartOptions) {
      if (SameOption(Argument, Option.Name)) {
        Known = &Option;
      }
    }
    if (Known != nullptr) {
      Settings->Options |= Known->Bit;
      // Skipping the number keeps it from being taken as the command: "-delay 5 ls" waits 5 and
      // runs ls, while "-delay ls" keeps the default delay and still runs ls.
      if (Known->Bit == ShellOptDelay && TakeDelay(Index + 1 < Argc ? Argv[Index + 1] : nullptr, Settings)) {
        ++Index;
      }
      continue;
    }
    // Only options ahead of the command get here, as the loop ends at the command; its own dashed
    // arguments are never checked.
    if (Argument[0] == u'-') {
      ShellPrintHiiAt(-1, -1, nullptr, STR_SHELL_BAD_ARGUMENT, ShellInfoObject.HiiHandle, Argument);
      return EFI_INVALID_PARAMETER;
    }
    if (Index == 0) {
      continue;  // the image's own name
    }
    const EFI_STATUS Status = TakeCommand(TypedArgv, Argc, Index, Settings);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    break;
  }
  // Done after the loop so that -nointerrupt wins over -delay in either order; with zero the
  // count-down reads no key.
  if ((Settings->Options & ShellOptNoInterrupt) != 0) {
    Settings->StartupDelay = 0;
  }
  return EFI_SUCCESS;
}
