/*
 * Carries out one of four jobs chosen from the arguments: deleting a name, changing or filtering
 * the table, showing names, or assigning one. Map makes the choice, and its tests run from the
 * most special case to the plainest. Delete and ChangeAndShow turn EFI_STATUS results into a
 * message and a SHELL_STATUS; the work on devices is left to MapDelete, MapAssign,
 * MapAddNewDevices and MapShowTable.
 */
#include "MapChange.h"

namespace {

// A new flag goes before the nullptr entry; one that changes or filters the table also belongs in
// kTableFlags, or Map will not route it to ChangeAndShow.
constexpr SHELL_FLAG_ITEM kMapFlags[] = {
    {u"-d", ShellFlagValue}, {u"-r", ShellFlagPlain},   {u"-v", ShellFlagPlain},
    {u"-c", ShellFlagPlain}, {u"-f", ShellFlagPlain},   {u"-u", ShellFlagPlain},
    {u"-t", ShellFlagValue}, {u"-sfo", ShellFlagValue}, {nullptr, ShellFlagPlain},
};
// The flags that change or filter the table; -d goes with none of them.
constexpr CONST CHAR16 *kTableFlags[] = {u"-r", u"-v", u"-c", u"-f", u"-u", u"-t"};

BOOLEAN AnyTableFlag(SHELL_ARG_PACKAGE *Package) {
  for (CONST CHAR16 *Flag : kTableFlags) {
    if (ShellArgsHasFlag(Package, Flag)) {
      return TRUE;
    }
  }
  return FALSE;
}

SHELL_STATUS Delete(SHELL_ARG_PACKAGE *Package) {
  CONST CHAR16 *Pattern = ShellArgsGetValue(Package, u"-d");
  if (AnyTableFlag(Package)) {
    Level2Print(STR_GEN_PARAM_CONFLICT, kMapCommand);
    return SHELL_INVALID_PARAMETER;
  }
  if (Pattern == nullptr) {
    Level2Print(STR_GEN_TOO_FEW, kMapCommand);
    return SHELL_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = MapDelete(Pattern);
  if (Status == EFI_ACCESS_DENIED) {
    Level2Print(STR_GEN_ACCESS_DENIED, kMapCommand);
    return SHELL_ACCESS_DENIED;
  }
  if (Status == EFI_NOT_FOUND) {
    Level2Print(STR_MAP_NOT_FOUND, kMapCommand, Pattern);
    return SHELL_INVALID_PARAMETER;
  }
  if (EFI_ERROR(Status)) {
    Level2Print(STR_GEN_STATUS, kMapCommand, Status);
    return SHELL_UNSUPPORTED;
  }
  return SHELL_SUCCESS;
}

// Each comma-separated type item is shown in turn, the header only before the first.
SHELL_STATUS ShowTypes(MAP_SHOW_REQUEST Request, CONST CHAR16 *Types) {
  // Keeps the first failure while later items are still shown: for "hd,xx,cd" the middle item is
  // refused, "cd" is still listed, and the refusal is returned.
  SHELL_STATUS Result = SHELL_SUCCESS;
  BOOLEAN Header = TRUE;
  for (CONST CHAR16 *Item = Types;; Header = FALSE) {
    CONST CHAR16 *Comma = StrStr(Item, u",");
    CHAR16 *Copy = AppendFormattedString(nullptr, u"%.*s", Comma == nullptr ? StrLen(Item) : UINTN(Comma - Item), Item);
    if (Copy == nullptr) {
      return SHELL_OUT_OF_RESOURCES;
    }
    Request.TypeString = Copy;
    const SHELL_STATUS Status = MapShowTable(Request, Header);
    PoolFree(Copy);
    Result = Result == SHELL_SUCCESS ? Status : Result;
    if (Comma == nullptr) {
      return Result;
    }
    Item = Comma + 1;
  }
}

SHELL_STATUS ChangeAndShow(SHELL_ARG_PACKAGE *Package, BOOLEAN Sfo) {
  // Comes before the rebuild, the naming and the table, because a media change can alter the
  // handles they read.
  MapTouchBlockDevices();
  if (ShellArgsHasFlag(Package, u"-r")) {
    if (const EFI_STATUS Status = ShellCommandRebuildMappings(); EFI_ERROR(Status)) {
      Level2Print(STR_GEN_STATUS, kMapCommand, Status);
      return SHELL_UNSUPPORTED;
    }
  }
  if (ShellArgsHasFlag(Package, u"-u")) {
    if (const EFI_STATUS Status = MapAddNewDevices(); EFI_ERROR(Status)) {
      Level2Print(STR_GEN_STATUS, kMapCommand, Status);
      return SHELL_UNSUPPORTED;
    }
  }
  const BOOLEAN Consist = ShellArgsHasFlag(Package, u"-c");
  const BOOLEAN Normal = ShellArgsHasFlag(Package, u"-f");
  CONST CHAR16 *Types = ShellArgsGetValue(Package, u"-t");
  MAP_SHOW_REQUEST Request{ShellArgsHasFlag(Package, u"-v"),  Consist, Normal, nullptr, Sfo,
                           ShellArgsGetPositional(Package, 1)};
  if (Types != nullptr) {
    return ShowTypes(Request, Types);
  }
  // With no kind of name asked for, as in "map -r", both kinds are shown. -t returns above, so its
  // items are selected by type alone.
  if (!Consist && !Normal) {
    Request.Consist = TRUE;
    Request.Normal = TRUE;
  }
  return MapShowTable(Request, TRUE);
}

SHELL_STATUS Map(SHELL_ARG_PACKAGE *Package) {
  const BOOLEAN Sfo = ShellArgsHasFlag(Package, u"-sfo");
  if (ShellArgsGetPositional(Package, 3) != nullptr) {
    Level2Print(STR_GEN_TOO_MANY, kMapCommand);
    return SHELL_INVALID_PARAMETER;
  }
  // Tested before the table flags, so that "-d fs0: -r" reaches the conflict check in Delete
  // instead of being run as a rebuild.
  if (ShellArgsHasFlag(Package, u"-d")) {
    return Delete(Package);
  }
  if (AnyTableFlag(Package)) {
    return ChangeAndShow(Package, Sfo);
  }
  CONST CHAR16 *Name = ShellArgsGetPositional(Package, 1);
  CONST CHAR16 *Target = ShellArgsGetPositional(Package, 2);
  if (Name == nullptr) {
    return MapShowTable({FALSE, TRUE, TRUE, nullptr, Sfo, nullptr}, TRUE);
  }
  if (Target == nullptr) {
    return MapShowTable({FALSE, FALSE, FALSE, nullptr, Sfo, Name}, TRUE);
  }
  return MapAssign(Name, Target, Sfo);
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunMap(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kMapCommand, kMapFlags, Map);
}
