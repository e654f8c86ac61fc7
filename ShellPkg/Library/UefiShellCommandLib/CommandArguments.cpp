/*
 * Prepares the shell library and the collation, then parses the command line against a flag table
 * and returns the package with a shell status.
 */
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/ShellCommandLib.h>

SHELL_ARG_PACKAGE *EFIAPI ShellCommandParseArguments(IN CONST CHAR16 *Command, IN CONST SHELL_FLAG_ITEM *Table,
                                                     IN BOOLEAN NumbersAreValues, IN EFI_HII_HANDLE HiiHandle,
                                                     IN EFI_STRING_ID UnknownFlagId, OUT SHELL_STATUS *Status) {
  EFI_STATUS Bound = ShellLibReinitialize();
  ASSERT_EFI_ERROR(Bound);
  Bound = ShellCommandInitCollation();
  ASSERT_EFI_ERROR(Bound);
  SHELL_ARG_PACKAGE *Package = nullptr;
  CHAR16 *Problem = nullptr;
  const EFI_STATUS Parsed = ShellArgsParse(Table, &Package, &Problem, NumbersAreValues);
  *Status = SHELL_SUCCESS;
  // This pair means the user typed a flag the table does not know, so it is reported and Problem
  // is freed. Other parse errors are treated as programming errors and assert.
  if (Parsed == EFI_VOLUME_CORRUPTED && Problem != nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, UnknownFlagId, HiiHandle, Command, Problem);
    PoolFree(Problem);
    *Status = SHELL_INVALID_PARAMETER;
  } else {
    ASSERT_EFI_ERROR(Parsed);
  }
  return Package;
}
