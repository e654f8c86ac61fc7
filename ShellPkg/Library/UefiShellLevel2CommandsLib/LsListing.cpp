/*
 * Walks a directory, and with Recursive its subdirectories, and prints the entries that pass the
 * filter. ListTree handles one directory: it checks the depth, opens the matches, lets ShowList
 * print them, and then calls ListSubdirectories, which calls ListTree again for each directory
 * found. One LsRequest and one Found flag travel through the whole recursion, so the outermost
 * call can tell whether anything was shown and whether a failure was already reported. Totals, in
 * contrast, belong to a single directory.
 */
#include <Internal/ShellFileHandle.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Ls.h"

namespace {

constexpr UINT64 kHiddenOrSystem = EFI_FILE_HIDDEN | EFI_FILE_SYSTEM;
// The number of letters -a knows: a, d, h, r and s.
constexpr UINTN kAllLetters = 5;

struct LsTotals {
  UINT64 Files = 0;
  UINT64 Bytes = 0;
  UINT64 Directories = 0;
};

// Directory and Leaf joined by one '\' (none added after a trailing '\' or '/'), cleaned, in pool.
CHAR16 *JoinPath(CONST CHAR16 *Directory, CONST CHAR16 *Leaf) {
  const UINTN Length = StrLen(Directory);
  const BOOLEAN Separated = Length > 0 && (Directory[Length - 1] == u'\\' || Directory[Length - 1] == u'/');
  return ShellPathCleanUp(AppendFormattedString(nullptr, u"%s%s%s", Directory, Separated ? u"" : u"\\", Leaf));
}

// Without -a, hidden and system entries are left out; with a bare -a everything is shown; with
// letters, an entry needs all the attributes asked for.
BOOLEAN Shown(UINT64 Attribute, LS_FILTER Filter) {
  if (Filter.Attributes == 0) {
    return (Attribute & kHiddenOrSystem) == 0;
  }
  if (Filter.Attributes == EFI_FILE_VALID_ATTR && Filter.LetterCount != kAllLetters) {
    return TRUE;
  }
  // Keeps the bits that were asked for and are missing. For -ahs the mask is 6; a file that is
  // only hidden has 2, which leaves 4, so it is not shown. Extra attributes on the file do no
  // harm.
  return (Filter.Attributes & ~Attribute) == 0;
}

// The range is one day either way in minutes; EFI_UNSPECIFIED_TIMEZONE, 2047, falls outside it.
BOOLEAN ZoneSpecified(INT16 Zone) {
  return Zone >= -1440 && Zone <= 1440;
}

// Changes the times inside the entry's own record, so it must run once per entry and before
// printing. Without a readable clock or a valid local zone the times stay as stored.
VOID ShiftTimes(EFI_FILE_INFO *Info, INT16 LocalTimeZone) {
  EFI_TIME Now{};
  if (EFI_ERROR(gRT->GetTime(&Now, nullptr)) || !ZoneSpecified(LocalTimeZone)) {
    return;
  }
  EFI_TIME *const Times[] = {&Info->CreateTime, &Info->LastAccessTime, &Info->ModificationTime};
  for (EFI_TIME *Time : Times) {
    // A time without a zone has nothing to be converted from, and a month outside 1 to 12, such as
    // the 0 of a stamp that was never set, is no date to calculate with.
    if (Time->TimeZone != EFI_UNSPECIFIED_TIMEZONE && Time->Month >= 1 && Time->Month <= 12) {
      LsShiftTimeToZone(Time, LocalTimeZone);
    }
  }
}

// The file system information of the volume the list's files live on, NULL when it cannot be read.
EFI_FILE_SYSTEM_INFO *ListVolumeInfo(EFI_SHELL_FILE_INFO *List) {
  EFI_SHELL_FILE_INFO *First = nullptr;
  EFI_SHELL_FILE_INFO *WithHandle = nullptr;
  ShellForEach<EFI_SHELL_FILE_INFO>(&List->Link, [&](EFI_SHELL_FILE_INFO *Entry) {
    First = First == nullptr ? Entry : First;
    // An entry that is already open saves opening a file again; only if none has a handle is the
    // first entry opened by name below.
    WithHandle = WithHandle == nullptr && Entry->Handle != nullptr ? Entry : WithHandle;
  });
  if (WithHandle != nullptr) {
    // The record comes from pool and the caller must free it, as PrintSfoHeader does.
    return Level2ReadVolumeInfo(WithHandle->Handle);
  }
  if (First == nullptr) {
    return nullptr;
  }
  CHAR16 *Name = LsBuildFullSearchPath(First->FullName);
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_FILE_SYSTEM_INFO *Info = nullptr;
  if (Name != nullptr && !EFI_ERROR(gShellProtocolInstance->OpenFileByName(Name, &Handle, EFI_FILE_MODE_READ))) {
    Info = Level2ReadVolumeInfo(Handle);
    gShellProtocolInstance->CloseFile(Handle);
  }
  ShellFreeIfSet(Name);
  return Info;
}

// The header of standard-format output; the volume line is left out when the volume cannot be read.
VOID PrintSfoHeader(EFI_SHELL_FILE_INFO *List) {
  Level2Print(STR_GEN_SFO_HEADER, kLsCommand);
  EFI_FILE_SYSTEM_INFO *Volume = ListVolumeInfo(List);
  if (Volume != nullptr) {
    // The block size is widened because its placeholder reads 64 bits.
    Level2PrintAtLineStart(STR_LS_SFO_VOLUME, Volume->VolumeLabel, Volume->VolumeSize,
                           Volume->ReadOnly ? u"TRUE" : u"FALSE", Volume->FreeSpace, UINT64(Volume->BlockSize));
    PoolFree(Volume);
  }
}

VOID PrintSfoEntry(CONST EFI_SHELL_FILE_INFO *Entry) {
  CONST EFI_FILE_INFO *Info = Entry->Info;
  // An attribute that is not set gives an empty string, so the five placeholders always have an
  // argument and the letters close up: a hidden archive file shows "ah".
  auto Letter = [Info](UINT64 Attribute, CONST CHAR16 *Text) { return (Info->Attribute & Attribute) ? Text : u""; };
  CONST EFI_TIME &C = Info->CreateTime;
  CONST EFI_TIME &A = Info->LastAccessTime;
  CONST EFI_TIME &M = Info->ModificationTime;
  // The 26 arguments must keep the order of STR_LS_SFO_FILE: name, two sizes, five letters, then
  // hour, minute, second, day, month and year for each of the three times.
  Level2PrintAtLineStart(STR_LS_SFO_FILE, Entry->FullName, Info->FileSize, Info->PhysicalSize,
                         Letter(EFI_FILE_ARCHIVE, u"a"), Letter(EFI_FILE_DIRECTORY, u"d"),
                         Letter(EFI_FILE_HIDDEN, u"h"), Letter(EFI_FILE_READ_ONLY, u"r"), Letter(EFI_FILE_SYSTEM, u"s"),
                         int(C.Hour), int(C.Minute), int(C.Second), int(C.Day), int(C.Month), int(C.Year), int(A.Hour),
                         int(A.Minute), int(A.Second), int(A.Day), int(A.Month), int(A.Year), int(M.Hour),
                         int(M.Minute), int(M.Second), int(M.Day), int(M.Month), int(M.Year));
}

BOOLEAN EndsWithNoCase(CONST CHAR16 *Name, CONST CHAR16 *Suffix) {
  const UINTN Length = StrLen(Name);
  const UINTN SuffixLength = StrLen(Suffix);
  // The length test comes first, because a name shorter than the suffix would put the pointer
  // before its start. gShellCollation must be set by the time this runs.
  return Length >= SuffixLength &&
         gShellCollation->StriColl(gShellCollation, const_cast<CHAR16 *>(Name + Length - SuffixLength),
                                   const_cast<CHAR16 *>(Suffix)) == 0;
}

VOID PrintEntry(CONST EFI_SHELL_FILE_INFO *Entry, LsTotals &Totals) {
  CONST EFI_FILE_INFO *Info = Entry->Info;
  const BOOLEAN Directory = (Info->Attribute & EFI_FILE_DIRECTORY) != 0;
  // Prints the left part of the line only; the name printed next, in a colour that depends on its
  // kind, ends it.
  Level2Print(STR_LS_LINE, &Info->ModificationTime, Directory ? u"<DIR>" : u"",
              UINTN((Info->Attribute & EFI_FILE_READ_ONLY) ? u'r' : u' '), Info->FileSize);
  if (Directory) {
    ++Totals.Directories;
    Level2Print(STR_LS_LINE_DIR, Entry->FileName);
    return;
  }
  ++Totals.Files;
  Totals.Bytes += Info->FileSize;
  const BOOLEAN Runnable = EndsWithNoCase(Entry->FileName, u".nsh") || EndsWithNoCase(Entry->FileName, u".efi");
  Level2Print(Runnable ? STR_LS_LINE_EXE : STR_LS_LINE_FILE, Entry->FileName);
}

// "Directory of:" with the directory the pattern CorrectedPath was matched in.
VOID PrintDirectoryOf(CHAR16 *CorrectedPath) {
  // Shortens the caller's string in place, so a second call on the same path would lose another
  // level.
  ShellPathDropLastItem(CorrectedPath);
  CHAR16 *Directory = LsBuildFullSearchPath(CorrectedPath);
  if (Directory != nullptr) {
    Level2PrintAtLineStart(STR_LS_DIRECTORY_OF, Directory);
    PoolFree(Directory);
  }
}

// Set up once by LsListDirectory. Only Reported changes during the walk, and the strings are
// borrowed from the caller.
struct LsRequest {
  BOOLEAN Recursive;
  LS_FILTER Filter;
  BOOLEAN Sfo;
  CONST CHAR16 *SearchString;
  INT16 LocalTimeZone;
  BOOLEAN Reported;  // a failure of the walk was reported where it happened
};

// The entries of one opened list; SHELL_ABORTED when the break is pressed on the way.
SHELL_STATUS ShowList(EFI_SHELL_FILE_INFO *List, CHAR16 *CorrectedPath, const LsRequest &Request, BOOLEAN &Found) {
  LsTotals Totals;
  BOOLEAN HeaderShown = FALSE;
  for (EFI_LIST_ENTRY *Node = GetFirstNode(&List->Link); Node != &List->Link; Node = GetNextNode(&List->Link, Node)) {
    auto *Entry = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Node);
    if (ShellLibCheckExecutionBreak()) {
      return SHELL_ABORTED;
    }
    // Without file information there is neither an attribute to filter by nor a time to show.
    if (Entry->Info == nullptr) {
      continue;
    }
    ShiftTimes(Entry->Info, Request.LocalTimeZone);
    if (!Shown(Entry->Info->Attribute, Request.Filter)) {
      continue;
    }
    if (Request.Sfo) {
      PrintSfoEntry(Entry);
    } else {
      // The heading waits for the first entry that passes the filter, so a directory where all are
      // filtered out gets none. It is printed once per list because PrintDirectoryOf alters
      // CorrectedPath.
      if (!HeaderShown) {
        PrintDirectoryOf(CorrectedPath);
        HeaderShown = TRUE;
      }
      PrintEntry(Entry, Totals);
    }
    Found = TRUE;
  }
  // Printed even when no entry passed, with zeros. A break returns earlier, so an interrupted
  // directory shows no totals.
  if (!Request.Sfo) {
    Level2Print(STR_LS_TOTALS, Totals.Files, Totals.Bytes, Totals.Directories);
  }
  return SHELL_SUCCESS;
}

// The walk must skip these two names, or it would enter the same directory or its parent again and
// again.
BOOLEAN IsDotName(CONST CHAR16 *Name) {
  return StrCompare(Name, u".") == 0 || StrCompare(Name, u"..") == 0;
}

// Declared ahead because ListTree and ListSubdirectories call each other.
SHELL_STATUS ListTree(CONST CHAR16 *RootPath, LsRequest &Request, BOOLEAN &Found, BOOLEAN Outermost);

// An open that matched nothing is no failure; any other failure to open a list is, reported where it happened.
SHELL_STATUS OpenFailure(EFI_STATUS Opened, CONST CHAR16 *Path, LsRequest &Request) {
  // During a recursive search for *.txt, a directory without such files is normal and must not end
  // the walk.
  if (!EFI_ERROR(Opened) || Opened == EFI_NOT_FOUND) {
    return SHELL_SUCCESS;
  }
  Request.Reported = TRUE;
  return Level2ReportWalkFailure(kLsCommand, Path, Opened);
}

// Every subdirectory of RootPath, hidden and system ones too, until one fails.
SHELL_STATUS ListSubdirectories(CONST CHAR16 *RootPath, LsRequest &Request, BOOLEAN &Found) {
  // Opens everything instead of the search string: for *.efi, a directory named tools would not
  // match, yet it has to be entered.
  CHAR16 *Everything = JoinPath(RootPath, u"*");
  if (Everything == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Release{Everything};
  EFI_SHELL_FILE_INFO *List = nullptr;
  SHELL_STATUS Status = OpenFailure(ShellLibOpenFileList(Everything, EFI_FILE_MODE_READ, &List), RootPath, Request);
  if (List != nullptr) {
    // The status is part of the condition, so a break or an error below stops the remaining
    // siblings at once. After a failed open the loop does not start, but the list is still
    // released.
    for (EFI_LIST_ENTRY *Node = GetFirstNode(&List->Link); Node != &List->Link && Status == SHELL_SUCCESS;
         Node = GetNextNode(&List->Link, Node)) {
      auto *Entry = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Node);
      if (Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0 && !IsDotName(Entry->FileName)) {
        Status = ListTree(Entry->FullName, Request, Found, FALSE);
      }
    }
    ShellLibFreeFileList(&List);
  }
  return Status;
}

// The list is released however its open ended: a failed open may still have gathered entries.
SHELL_STATUS ListTree(CONST CHAR16 *RootPath, LsRequest &Request, BOOLEAN &Found, BOOLEAN Outermost) {
  // Tested before anything is opened, which bounds the recursion and the number of lists held open
  // by the levels above.
  if (const SHELL_STATUS Deep = Level2CheckTreeDepth(kLsCommand, RootPath); Deep != SHELL_SUCCESS) {
    Request.Reported = TRUE;
    return Deep;
  }
  CHAR16 *CorrectedPath = JoinPath(RootPath, Request.SearchString);
  if (CorrectedPath == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Release{CorrectedPath};
  EFI_SHELL_FILE_INFO *List = nullptr;
  const EFI_STATUS Opened = ShellLibOpenFileList(CorrectedPath, EFI_FILE_MODE_READ, &List);
  SHELL_STATUS Status = OpenFailure(Opened, RootPath, Request);
  if (!EFI_ERROR(Opened) && List != nullptr) {
    if (IsListEmpty(&List->Link)) {
      ShellLibFreeFileList(&List);
      return SHELL_SUCCESS;
    }
    // Only the first directory prints the header, so a recursive listing has one header for all
    // its lines.
    if (Outermost && Request.Sfo) {
      PrintSfoHeader(List);
    }
    Status = ShowList(List, CorrectedPath, Request, Found);
  }
  // The matches are released before descending, so they are not held while the subdirectories are
  // listed.
  if (List != nullptr) {
    ShellLibFreeFileList(&List);
  }
  // A break or a failure in this directory keeps the walk from going deeper.
  if (Request.Recursive && Status == SHELL_SUCCESS) {
    Status = ListSubdirectories(RootPath, Request, Found);
  }
  return Status;
}

}  // namespace

SHELL_STATUS LsListDirectory(IN BOOLEAN Recursive, IN LS_FILTER Filter, IN BOOLEAN Sfo, IN CONST CHAR16 *RootPath,
                             IN CONST CHAR16 *SearchString, IN INT16 LocalTimeZone, OUT BOOLEAN *Reported) {
  LsRequest Request{Recursive, Filter, Sfo, SearchString, LocalTimeZone, FALSE};
  BOOLEAN Found = FALSE;
  const SHELL_STATUS Status = ListTree(RootPath, Request, Found, TRUE);
  *Reported = Request.Reported;
  // Only a success that showed nothing becomes SHELL_NOT_FOUND; a break or an error keeps its own
  // status even when nothing was shown.
  return Status == SHELL_SUCCESS && !Found ? SHELL_NOT_FOUND : Status;
}

CHAR16 *LsBuildFullSearchPath(IN CONST CHAR16 *Path) {
  CHAR16 *Full = nullptr;
  if (StrStr(Path, u":") != nullptr) {
    Full = ShellCopyText(Path);
  } else {
    CONST CHAR16 *CurrentDirectory = ShellLibGetCurDir(nullptr);
    if (CurrentDirectory == nullptr) {
      return nullptr;
    }
    Full = AppendFormattedString(nullptr, u"%s\\%s", CurrentDirectory, Path[0] == u'\\' ? Path + 1 : Path);
  }
  if (Full == nullptr) {
    return nullptr;
  }
  ShellPathCleanUp(Full);
  // Removes stars from the end only: fs0:\dir\* becomes fs0:\dir\, while fs0:\a*b stays as it is.
  for (UINTN Length = StrLen(Full); Length > 0 && Full[Length - 1] == u'*'; --Length) {
    Full[Length - 1] = u'\0';
  }
  return Full;
}
