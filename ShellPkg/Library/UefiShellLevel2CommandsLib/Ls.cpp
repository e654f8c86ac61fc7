/*
 * Runs the ls command: it reads the flags and the one optional name, then hands the directory walk
 * to LsListDirectory. ParseAttributes turns the letters of -a into a filter, and ChooseTarget
 * splits the name into a directory and a pattern. The walk says through Reported whether it
 * already printed its failure, so List adds a message only where none has appeared.
 */
#include "Level2Clock.h"
#include "Ls.h"

namespace {

// -a is prefixed because its letters are attached to it, as in -ahs; the null name ends the table.
constexpr SHELL_FLAG_ITEM kLsFlags[] = {
    {u"-r", ShellFlagPlain}, {u"-a", ShellFlagPrefixed}, {u"-sfo", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

struct AttributeLetter {
  CHAR16 Letter;
  UINT64 Attribute;
};
constexpr AttributeLetter kAttributeLetters[] = {
    {u'a', EFI_FILE_ARCHIVE},   {u'd', EFI_FILE_DIRECTORY}, {u'h', EFI_FILE_HIDDEN},
    {u'r', EFI_FILE_READ_ONLY}, {u's', EFI_FILE_SYSTEM},
};

// The attributes the letters after -a ask for; FALSE at the first letter that names none.
BOOLEAN ParseAttributes(CONST CHAR16 *Letters, LS_FILTER &Filter) {
  for (CONST CHAR16 *Cursor = Letters; *Cursor != u'\0'; ++Cursor) {
    const CHAR16 Lower = *Cursor >= u'A' && *Cursor <= u'Z' ? CHAR16(*Cursor - u'A' + u'a') : *Cursor;
    CONST AttributeLetter *Match = nullptr;
    for (const AttributeLetter &Known : kAttributeLetters) {
      Match = Known.Letter == Lower ? &Known : Match;
    }
    if (Match == nullptr) {
      return FALSE;
    }
    Filter.Attributes |= Match->Attribute;
    // Counts letters, not distinct attributes: -ahh gives one attribute and a count of 2.
    ++Filter.LetterCount;
  }
  // A bare -a becomes the full mask with a count of 0. The count tells it apart from -aadhrs,
  // which builds the same mask from five letters but asks for entries having all five attributes.
  if (Filter.Attributes == 0) {
    Filter.Attributes = EFI_FILE_VALID_ATTR;
  }
  return TRUE;
}

// The directory to list and the pattern within it, both in pool.
struct LsTarget {
  CHAR16 *FullPath = nullptr;
  // Borrowed, never freed: it points either at the literal or into Pattern, so it must not outlive
  // this struct.
  CONST CHAR16 *SearchString = u"*";
  CHAR16 *Pattern = nullptr;
  ~LsTarget() {
    ShellFreeIfSet(FullPath);
    ShellFreeIfSet(Pattern);
  }
};

SHELL_STATUS ChooseTarget(CONST CHAR16 *Name, LsTarget &Target) {
  CONST CHAR16 *CurrentDirectory = ShellLibGetCurDir(nullptr);
  // A colon means the name carries its own file system mapping; without one it needs the current
  // directory.
  const BOOLEAN Relative = Name == nullptr || StrStr(Name, u":") == nullptr;
  if (Relative && CurrentDirectory == nullptr) {
    Level2Print(STR_GEN_NO_CWD, kLsCommand);
    return SHELL_NOT_FOUND;
  }
  if (Name == nullptr) {
    Target.FullPath = AppendFormattedString(nullptr, u"%s\\", CurrentDirectory);
    return Target.FullPath == nullptr ? SHELL_OUT_OF_RESOURCES : SHELL_SUCCESS;
  }
  Target.FullPath = Relative ? AppendFormattedString(nullptr, u"%s\\%s", CurrentDirectory, Name) : ShellCopyText(Name);
  if (Target.FullPath == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  // For a directory the search string stays "*", so its contents are listed rather than the
  // directory itself.
  if (!EFI_ERROR(ShellLibIsDirectory(Name))) {
    return SHELL_SUCCESS;
  }
  // A file name or pattern: the directory keeps everything up to its last '\', the pattern the rest.
  Target.Pattern = ShellCopyText(Target.FullPath);
  if (Target.Pattern == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPathDropLastItem(Target.FullPath);
  Target.SearchString = Target.Pattern + StrLen(Target.FullPath);
  return SHELL_SUCCESS;
}

INT16 LocalTimeZone() {
  EFI_TIME Now{};
  // When the clock cannot be read, the unspecified zone makes the listing show times as they are
  // stored.
  return Level2ReadClock(kLsCommand, &Now) ? Now.TimeZone : EFI_UNSPECIFIED_TIMEZONE;
}

SHELL_STATUS List(SHELL_ARG_PACKAGE *Package) {
  if (ShellArgsGetPositional(Package, 2) != nullptr) {
    Level2Print(STR_GEN_TOO_MANY, kLsCommand);
    return SHELL_INVALID_PARAMETER;
  }
  LS_FILTER Filter{0, 0};
  if (ShellArgsHasFlag(Package, u"-a")) {
    CONST CHAR16 *Letters = ShellArgsGetValue(Package, u"-a");
    if (!ParseAttributes(Letters == nullptr ? u"" : Letters, Filter)) {
      // Letters is not null here, because the empty text that replaces null always parses.
      Level2Print(STR_LS_BAD_ATTRIBUTES, kLsCommand, Letters);
      return SHELL_INVALID_PARAMETER;
    }
  }
  LsTarget Target;
  if (const SHELL_STATUS Chosen = ChooseTarget(ShellArgsGetPositional(Package, 1), Target); Chosen != SHELL_SUCCESS) {
    return Chosen;
  }
  BOOLEAN Reported = FALSE;
  const SHELL_STATUS Status =
      LsListDirectory(ShellArgsHasFlag(Package, u"-r"), Filter, ShellArgsHasFlag(Package, u"-sfo"), Target.FullPath,
                      Target.SearchString, LocalTimeZone(), &Reported);
  if (Status == SHELL_NOT_FOUND) {
    // The name that matched nothing, not the directory it was looked for in (which exists).
    Level2Print(STR_GEN_FILE_NF, kLsCommand, Target.Pattern != nullptr ? Target.Pattern : Target.FullPath);
  } else if (Status == SHELL_OUT_OF_RESOURCES && !Reported) {
    Level2Print(STR_GEN_OUT_MEM, kLsCommand);
  } else if (Status != SHELL_SUCCESS && Status != SHELL_ABORTED && !Reported) {
    Level2Print(STR_GEN_PARAM_INV, kLsCommand, Target.FullPath);
  }
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunLs(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(kLsCommand, kLsFlags, List);
}
