/*
 * Copies a list of opened entries to one destination, for cp and for other commands that pass
 * their own name for the messages. CpCopyList first settles what the destination is and checks all
 * the sources, so that a request that cannot work fails before the first write. Then CopyEntry
 * takes each entry in turn: it builds the full target path, checks that its parent exists, refuses
 * harmful targets and hands the pair to CpCopyOneItem. The first failure ends the walk, and what
 * was copied before it stays.
 */
#include <Internal/ShellPool.h>

#include "Level2FileEngines.h"

namespace {

template <typename Visit>
VOID ForEachNamedEntry(EFI_SHELL_FILE_INFO *List, Visit &&Each) {
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link; Link = GetNextNode(&List->Link, Link)) {
    auto *Entry = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link);
    // Dot names are passed over without a visit, so they are neither counted, checked nor copied.
    if (!ShellIsDotName(Entry->FileName) && !Each(Entry)) {
      return;
    }
  }
}

struct CopyLevel {
  CONST CHAR16 *Current;  // the current directory, NULL when there is none
  CONST CHAR16 *Dest;
  // False also for a destination that does not exist.
  BOOLEAN DestIsDirectory;
  // TRUE when Dest is the target's own name; otherwise the entry's name is added to Dest.
  BOOLEAN SingleFile;
  CONST CHAR16 *CommandName;
};

// Before anything is copied: directories need -r and a directory to go into.
SHELL_STATUS CheckSources(EFI_SHELL_FILE_INFO *List, CONST CopyLevel &Level, BOOLEAN Recursive) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  ForEachNamedEntry(List, [&](EFI_SHELL_FILE_INFO *Entry) {
    if (IsDirectoryEntry(Entry) && !Recursive) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_CP_DIR_REQ, gShellLevel2HiiHandle, Level.CommandName);
      Status = SHELL_INVALID_PARAMETER;
    } else if (IsDirectoryEntry(Entry) && !Level.DestIsDirectory) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NOT_DIR, gShellLevel2HiiHandle, Level.CommandName, Level.Dest);
      Status = SHELL_INVALID_PARAMETER;
    }
    // The first bad entry ends the check, so only one message appears.
    return Status == SHELL_SUCCESS;
  });
  return Status;
}

// Text from Begin up to (not including) End, appended; End NULL appends the whole rest.
VOID AppendPart(ShellGrowingText *Text, CONST CHAR16 *Begin, CONST CHAR16 *End) {
  CHAR16 *Part = ShellCopyText(Begin);
  if (Part == nullptr) {
    Text->Complete = FALSE;
    return;
  }
  if (End != nullptr) {
    // The copy is made whole and then cut, so End must point into the text that starts at Begin.
    Part[End - Begin] = u'\0';
  }
  Text->Append(Part);
  PoolFree(Part);
}

// Where the entry goes; NULL with *Status set when it cannot be told.
CHAR16 *TargetOf(CONST CopyLevel &Level, CONST EFI_SHELL_FILE_INFO *Entry, SHELL_STATUS *Status) {
  // A colon means that Dest already names its volume and needs nothing from the current directory.
  const BOOLEAN Mapped = StrStr(Level.Dest, u":") != nullptr;
  ShellGrowingText Target;
  if (Mapped) {
    Target.Append(Level.Dest);
  } else if (Level.Current == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_DIR_NF, gShellLevel2HiiHandle, Level.CommandName, Level.Dest);
    *Status = SHELL_INVALID_PARAMETER;
    return nullptr;
  } else if (Level.Dest[0] == u'\\' && !Level.SingleFile) {
    // The root of the current directory's volume.
    CONST CHAR16 *Colon = StrStr(Level.Current, u":");
    // With the current directory FS0:\dir and Dest \new, the part up to and including the colon
    // gives FS0: and the target becomes FS0:\new.
    AppendPart(&Target, Level.Current, Colon != nullptr ? Colon + 1 : nullptr);
    Target.Append(Level.Dest);
  } else {
    Target.Append(Level.Current);
    const UINTN Length = StrLen(Level.Current);
    if (Length == 0 || Level.Current[Length - 1] != u'\\') {
      Target.Append(u"\\");
    }
    Target.Append(Level.Dest[0] == u'\\' ? Level.Dest + 1 : Level.Dest);
  }
  // CpCopyList has refused several entries without a directory, so here Dest is a directory and
  // the entry keeps its name in it: FS0:\new and a.txt give FS0:\new\a.txt.
  if (!Level.SingleFile) {
    CHAR16 *Base = Target.Take();
    Target = ShellGrowingText{};
    if (Base != nullptr) {
      Target.Append(Base);
      // Base has at least one character, since each way of building it adds a colon or a
      // backslash; the index cannot fall before its start.
      if (Base[StrLen(Base) - 1] != u'\\') {
        Target.Append(u"\\");
      }
      PoolFree(Base);
    } else {
      // The failure is carried on, so that the single test after the last Take reports it.
      Target.Complete = FALSE;
    }
    Target.Append(Entry->FileName);
  }
  CHAR16 *Made = Target.Take();
  if (Made == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, Level.CommandName);
    *Status = SHELL_OUT_OF_RESOURCES;
    return nullptr;
  }
  return ShellPathCleanUp(Made);
}

// The copies that would destroy their own source, or never end.
SHELL_STATUS Refusal(CONST EFI_SHELL_FILE_INFO *Entry, CONST CHAR16 *Target, CONST CHAR16 *CommandName) {
  if (IsDirectoryEntry(Entry) && ShellLibIsDirectory(Target) == EFI_SUCCESS &&
      Level2StartsWithNoCase(Entry->FullName, Target)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_CP_SD_PARENT, gShellLevel2HiiHandle, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  // The target is the source itself or lies in it. Copying FS0:\a into FS0:\a\b would give
  // FS0:\a\b\a, and the copy would keep finding what it had just made.
  if (Level2IsSameOrBelow(Target, Entry->FullName)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_CP_SD_SAME, gShellLevel2HiiHandle, CommandName);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS CopyEntry(CONST CopyLevel &Level, CONST EFI_SHELL_FILE_INFO *Entry, BOOLEAN Quiet,
                       SHELL_PROMPT_ANSWER *Answer) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  CHAR16 *Target = TargetOf(Level, Entry, &Status);
  ShellPoolGuard Guard{Target};
  if (Target == nullptr) {
    return Status;
  }
  const EFI_STATUS Parent = Level2CheckParentPath(Target);
  // Lack of memory says nothing about the path, so it is not reported as a missing one.
  if (Parent == EFI_OUT_OF_RESOURCES) {
    return Level2ReportWalkFailure(Level.CommandName, Target, Parent);
  }
  if (EFI_ERROR(Parent)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_PATH_NOT_EXIST, gShellLevel2HiiHandle, Level.CommandName, Target);
    return SHELL_DEVICE_ERROR;
  }
  // This must come before CpCopyOneItem, which may already write to the target.
  if ((Status = Refusal(Entry, Target, Level.CommandName)) != SHELL_SUCCESS) {
    return Status;
  }
  if (!Quiet) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_CP_OUTPUT, gShellLevel2HiiHandle, Entry->FullName, Target);
  }
  return CpCopyOneItem(Entry->FullName, Target, Answer, Quiet, Level.CommandName);
}

}  // namespace

// A break ends the whole copy as aborted: what is left uncopied must not pass for a finished copy (mv deletes
// the source after it).
SHELL_STATUS CpCopyList(IN EFI_SHELL_FILE_INFO *FileList, IN CONST CHAR16 *DestDir, IN BOOLEAN Quiet,
                        IN BOOLEAN Recursive, IN BOOLEAN TopLevel, IN SHELL_PROMPT_ANSWER Answer,
                        IN CONST CHAR16 *CommandName) {
  CHAR16 *Dest = nullptr;
  if (EFI_ERROR(ShellStrDupWithoutQuotes(DestDir, &Dest))) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Guard{Dest};
  UINTN Count = 0;
  // The visit only counts, and its result is true so that the walk reaches the end.
  ForEachNamedEntry(FileList, [&Count](EFI_SHELL_FILE_INFO *) { return ++Count != 0; });
  // Without pool to look at the destination, a directory would be taken for a file to overwrite.
  const EFI_STATUS DestKind = ShellLibIsDirectory(Dest);
  if (DestKind == EFI_OUT_OF_RESOURCES) {
    return Level2ReportWalkFailure(CommandName, Dest, DestKind);
  }
  CopyLevel Level{gShellProtocolInstance->GetCurDir(nullptr), Dest, DestKind == EFI_SUCCESS, FALSE, CommandName};
  // One entry and no directory of that name: Dest is then the new name of the copy.
  Level.SingleFile = Count == 1 && !Level.DestIsDirectory;
  if (!Level.DestIsDirectory && Count > 1) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NOT_DIR, gShellLevel2HiiHandle, CommandName, Dest);
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Status = CheckSources(FileList, Level, Recursive);
  ForEachNamedEntry(FileList, [&](EFI_SHELL_FILE_INFO *Entry) {
    // The break is looked for before each entry, so it takes effect between two entries of this
    // list.
    if (Status == SHELL_SUCCESS && ShellLibCheckExecutionBreak()) {
      Status = SHELL_ABORTED;
    }
    if (Status == SHELL_SUCCESS) {
      // All entries share one Answer, so a change that CpCopyOneItem makes to it holds for the
      // rest of this list. It was passed by value, so the caller does not see it.
      Status = CopyEntry(Level, Entry, Quiet, &Answer);
    }
    return Status == SHELL_SUCCESS;
  });
  // Only the outermost call reports success, so nested calls with TopLevel FALSE do not repeat the
  // message.
  if (TopLevel && Status == SHELL_SUCCESS) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_RES_OK, gShellLevel2HiiHandle);
  }
  return Status;
}
