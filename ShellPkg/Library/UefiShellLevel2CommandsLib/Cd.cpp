#include "Level2Commands.h"

namespace {

constexpr CONST CHAR16 *kCd = u"cd";

// Removes double quotes from left to right; the character that moves into a removed quote's place is not
// looked at, so of two adjacent quotes only the first goes.
VOID DropQuotes(CHAR16 *Text) {
  for (CHAR16 *Cursor = Text; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == u'"') {
      CopyMem(Cursor, Cursor + 1, StrSize(Cursor + 1));
    }
  }
}

UINTN MappingLength(CONST CHAR16 *Path) {
  UINTN Length = 0;
  while (Path[Length] != u'\0' && Path[Length] != u':') {
    ++Length;
  }
  return Length;
}

// cd changes directory within the current mapping only: a mapping in the argument must be that one.
BOOLEAN NamesCurrentMapping(CONST CHAR16 *Argument, CONST CHAR16 *CurrentDirectory) {
  CONST CHAR16 *Colon = StrStr(Argument, u":");
  if (Colon == nullptr) {
    return TRUE;
  }
  const UINTN Length = MappingLength(CurrentDirectory);
  return UINTN(Colon - Argument) == Length && Level2CompareFirstNoCase(Argument, CurrentDirectory, Length) == 0;
}

BOOLEAN IsSeparator(CHAR16 C) {
  return C == u'\\' || C == u'/';
}

// The absolute, cleaned directory the argument names, in pool; NULL without memory. A relative path is joined
// to the current directory before it is cleaned, so that every ".." of it counts.
CHAR16 *AbsoluteTarget(CONST CHAR16 *Argument, CONST CHAR16 *CurrentDirectory) {
  CONST CHAR16 *Colon = StrStr(Argument, u":");
  CHAR16 *Target = nullptr;
  if (Colon != nullptr && Colon[1] != u'\0' && !IsSeparator(Colon[1])) {
    Target = AppendFormattedString(nullptr, u"%s\\%s", CurrentDirectory, Colon + 1);
  } else if (Colon != nullptr) {
    Target = ShellCopyText(Argument);
  } else if (IsSeparator(Argument[0])) {
    Target = AppendFormattedString(nullptr, u"%.*s%s", MappingLength(CurrentDirectory) + 1, CurrentDirectory, Argument);
  } else {
    Target = AppendFormattedString(nullptr, u"%s\\%s", CurrentDirectory, Argument);
  }
  return ShellPathCleanUp(Target);
}

SHELL_STATUS ChangeDirectory(CHAR16 *Argument, CONST CHAR16 *CurrentDirectory) {
  DropQuotes(Argument);
  if (!NamesCurrentMapping(Argument, CurrentDirectory)) {
    Level2Print(STR_GEN_NO_MAPPING, kCd);
    return SHELL_SUCCESS;
  }
  CHAR16 *Target = AbsoluteTarget(Argument, CurrentDirectory);
  if (Target == nullptr) {
    return SHELL_SUCCESS;
  }
  ShellPoolGuard Release{Target};
  CHAR16 *Colon = StrStr(Target, u":");
  if (Colon == nullptr || Colon[1] == u'\0') {
    return SHELL_SUCCESS;
  }
  if (EFI_ERROR(ShellLibIsDirectory(Target))) {
    Level2Print(STR_GEN_NOT_DIR, kCd, Target);
    return SHELL_NOT_FOUND;
  }
  CHAR16 *Mapping = AppendFormattedString(nullptr, u"%.*s", UINTN(Colon - Target) + 1, Target);
  if (Mapping == nullptr) {
    return SHELL_SUCCESS;
  }
  CONST CHAR16 *Directory = Colon[1] == u'\\' ? Colon + 2 : Colon + 1;
  const EFI_STATUS Status = gShellProtocolInstance->SetCurDir(Mapping, Directory);
  PoolFree(Mapping);
  if (EFI_ERROR(Status)) {
    Level2Print(STR_GEN_DIR_NF, kCd, Target);
    return SHELL_NOT_FOUND;
  }
  return SHELL_SUCCESS;
}

}  // namespace

// A flag cd does not know is reported, and cd then shows the current directory as without an argument.
SHELL_STATUS EFIAPI ShellCommandRunCd(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  SHELL_ARG_PACKAGE *Package =
      ShellCommandParseArguments(kCd, kLevel2NoFlags, FALSE, gShellLevel2HiiHandle, STR_GEN_PROBLEM, &Status);
  CONST CHAR16 *Argument = Package == nullptr ? nullptr : ShellArgsGetPositional(Package, 1);
  if (Package != nullptr && ShellArgsGetPositional(Package, 2) != nullptr) {
    Level2Print(STR_GEN_TOO_MANY, kCd);
    Status = SHELL_INVALID_PARAMETER;
  } else if (CONST CHAR16 *CurrentDirectory = ShellLibGetCurDir(nullptr); CurrentDirectory == nullptr) {
    Level2Print(STR_GEN_NO_CWD, kCd);
    Status = SHELL_NOT_FOUND;
  } else if (Argument == nullptr) {
    Level2Print(STR_CD_PRINT, CurrentDirectory);
  } else if (CHAR16 *Copy = ShellCopyText(Argument); Copy == nullptr) {
    Level2Print(STR_GEN_NO_MAPPING, kCd);
  } else {
    Status = ChangeDirectory(Copy, CurrentDirectory);
    PoolFree(Copy);
  }
  ShellArgsFree(Package);
  return Status;
}
