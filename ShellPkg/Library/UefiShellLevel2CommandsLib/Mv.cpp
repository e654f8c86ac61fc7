/*
 * Moves files and directories, by renaming within a volume and by copying and then deleting
 * between volumes. For a source argument the command looks up a list of entries and hands it to
 * MvMoveList, which works out the destination afresh and passes the entries on to MoveEntry. That
 * builds the full target name, lets Refusal rule out moves that must not happen, settles
 * overwriting, and then picks Rename or CopyAndDelete. One prompt answer is shared by the whole
 * command, so it carries over from list to list.
 */
#include <Internal/ShellPool.h>

#include "Level2FileEngines.h"

namespace {

// Sources are looked up for writing because a rename or delete acts through the entry's own
// handle. The destination is looked up for reading only.
constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// What a failed rename or cross-volume copy leaves as the command's status.
SHELL_STATUS StatusOfFailure(EFI_STATUS Status) {
  switch (Status) {
    case EFI_SECURITY_VIOLATION:
      return SHELL_SECURITY_VIOLATION;
    case EFI_WRITE_PROTECTED:
      return SHELL_WRITE_PROTECTED;
    case EFI_OUT_OF_RESOURCES:
      return SHELL_OUT_OF_RESOURCES;
    case EFI_DEVICE_ERROR:
      return SHELL_DEVICE_ERROR;
    case EFI_ACCESS_DENIED:
      return SHELL_ACCESS_DENIED;
    default:
      return SHELL_INVALID_PARAMETER;
  }
}

// Text without its trailing '\' characters (and, with Leading, its leading ones), in pool.
CHAR16 *Trimmed(CONST CHAR16 *Text, BOOLEAN Leading) {
  // Leading characters are skipped before the copy is made, so the caller gets the start of the
  // allocation and can free it.
  while (Leading && *Text == u'\\') {
    ++Text;
  }
  CHAR16 *Copy = ShellCopyText(Text);
  // A failed copy counts as length 0, so NULL goes back to the caller, who must check for it. With
  // Leading, "\a\\" becomes "a", and a text of nothing but '\' becomes empty.
  for (UINTN Length = Copy != nullptr ? StrLen(Copy) : 0; Length != 0 && Copy[Length - 1] == u'\\'; Length--) {
    Copy[Length - 1] = u'\0';
  }
  return Copy;
}

// The text whose map name (its part before ':') names Name's volume: Name's own, else the current directory's;
// NULL when neither has one.
CONST CHAR16 *MapNameOf(CONST CHAR16 *Name, CONST CHAR16 *Current, UINTN *Length) {
  // The order decides: a map name in Name wins over the current directory's. The result points
  // into one of these texts and is not cut at the colon, so it is only usable with Length, which
  // is 3 for "fs0:\a".
  CONST CHAR16 *Candidates[] = {Name, Current};
  for (CONST CHAR16 *Text : Candidates) {
    CONST CHAR16 *Colon = Text != nullptr ? StrStr(Text, u":") : nullptr;
    if (Colon != nullptr) {
      *Length = UINTN(Colon - Text);
      return Text;
    }
  }
  return nullptr;
}

// Whether a move renames in place: the same map name on both sides, or one that cannot be told.
BOOLEAN SameVolume(CONST CHAR16 *Source, CONST CHAR16 *Target, CONST CHAR16 *Current) {
  // With the current directory "fs0:\docs", moving "fs0:\a" to "b" compares "fs0" with "fs0" and
  // is a rename. "fs1:" and "fs10:" already differ in length, 3 against 4, so a shared beginning
  // does not make them equal.
  UINTN SourceLength = 0;
  UINTN TargetLength = 0;
  CONST CHAR16 *SourceMap = MapNameOf(Source, Current, &SourceLength);
  CONST CHAR16 *TargetMap = MapNameOf(Target, Current, &TargetLength);
  return SourceMap == nullptr || TargetMap == nullptr ||
         (SourceLength == TargetLength && Level2CompareFirstNoCase(SourceMap, TargetMap, SourceLength) == 0);
}

// Filled in by MvMoveList and ResolveDestination before the first entry moves; MoveEntry and
// Refusal only read it.
struct MoveDestination {
  CONST CHAR16 *Current;  // NULL without a current directory
  CHAR16 *CurrentPath;    // the current directory followed by '\'
  // Pool text. ResolveDestination may free it and put another in its place, so a pointer saved
  // before that call must not be used after it.
  CHAR16 *Dest;
  // When TRUE, MoveEntry adds the entry's own name to Dest; otherwise Dest is already the full new
  // name.
  BOOLEAN IsDirectory;
  // Stays 0 unless the lookup in ResolveDestination finds the destination and its information.
  UINT64 Attribute;  // of an existing destination
};

// A rename in place: the entry's information with the new name (path below the volume's root).
EFI_STATUS Rename(EFI_SHELL_FILE_INFO *Entry, CONST CHAR16 *Target) {
  // The map name is dropped because the new name is stored in the file's information, where a
  // leading '\' means a path from the volume's root: "fs0:\b.txt" becomes "\b.txt".
  CONST CHAR16 *Colon = StrStr(Target, u":");
  CONST CHAR16 *Path = Colon != nullptr ? Colon + 1 : Target;
  ShellGrowingText Name;
  if (Path[0] != u'\\') {
    Name.Append(u"\\");
  }
  Name.Append(Path);
  const UINTN PathLength = StrLen(Path);
  // A target that ends in '\' names the directory to move into, so the entry keeps its name: "\d\"
  // and "a" give "\d\a". The entry's own leading '\' is left out to avoid doubling it.
  if (PathLength != 0 && Path[PathLength - 1] == u'\\') {
    Name.Append(Entry->FileName[0] == u'\\' ? Entry->FileName + 1 : Entry->FileName);
  }
  // The appends are not checked one by one; a NULL from Take is read as running out of memory.
  ShellPoolGuard NameGuard{Name.Take()};
  const EFI_STATUS Status = NameGuard.Buffer != nullptr
                                ? Level2SetFileName(Entry->Handle, static_cast<CHAR16 *>(NameGuard.Buffer))
                                : EFI_OUT_OF_RESOURCES;
  if (Status == EFI_OUT_OF_RESOURCES) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_MEM, gShellLevel2HiiHandle, u"mv");
  }
  return Status;
}

// A move to another volume: a quiet copy, then the source's tree deleted; a source that cannot be deleted
// completely is a failed move (its copy stays).
EFI_STATUS CopyAndDelete(EFI_SHELL_FILE_INFO *Entry, CONST CHAR16 *Target, SHELL_PROMPT_ANSWER *Answer) {
  CHAR16 *Into = Trimmed(Target, FALSE);
  ShellPoolGuard Guard{Into};
  if (Into == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The copy answers with a shell status, while MoveEntry expects an EFI_STATUS from both ways of
  // moving, so the results are mapped back here. Leaving before the delete on a failure keeps the
  // source.
  switch (CpCopyOneItem(Entry->FullName, Into, Answer, TRUE, u"mv")) {
    case SHELL_SUCCESS:
      break;
    case SHELL_ACCESS_DENIED:
      return EFI_ACCESS_DENIED;
    case SHELL_ABORTED:
      return EFI_ABORTED;
    // Shell statuses are EFI codes without the high error bit, so the bit is masked off to get a
    // matching case label.
    case EFI_VOLUME_FULL & ~MAX_BIT:
      return EFI_VOLUME_FULL;
    default:
      return EFI_UNSUPPORTED;
  }
  // The source goes only after the copy succeeded. TRUE keeps the delete from asking or reporting
  // progress, and whatever stops it is returned as access denied.
  return RmRemoveTree(Entry, TRUE) == SHELL_SUCCESS ? EFI_SUCCESS : EFI_ACCESS_DENIED;
}

// Why the entry may not move to Target (already reported), or SHELL_SUCCESS.
SHELL_STATUS Refusal(CONST MoveDestination &Where, CONST EFI_SHELL_FILE_INFO *Entry, CONST CHAR16 *Target) {
  // Moving a directory that holds the current directory would leave the shell standing on a path
  // that is gone. From "fs0:\a\b", neither "fs0:\a" nor "fs0:\a\b" may move.
  if (Where.Current != nullptr && IsDirectoryEntry(Entry)) {
    CHAR16 *Source = Trimmed(Entry->FullName, FALSE);
    CHAR16 *Here = Trimmed(Where.CurrentPath, FALSE);
    ShellPoolGuard SourceGuard{Source};
    ShellPoolGuard HereGuard{Here};
    // When the pool runs out the comparison cannot be made, and the move is refused rather than
    // risked.
    if (Source == nullptr || Here == nullptr || Level2IsSameOrBelow(Here, Source)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_MV_INV_CWD, gShellLevel2HiiHandle);
      return SHELL_INVALID_PARAMETER;
    }
  }
  // Read-only on either side refuses the move: the entry's open status or attribute counts, and so
  // does the attribute of an existing destination. Info may be NULL and is tested before use.
  if (Entry->Status == EFI_WRITE_PROTECTED ||
      (Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_READ_ONLY)) ||
      (Where.Attribute & EFI_FILE_READ_ONLY) != 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_MV_INV_RO, gShellLevel2HiiHandle, Entry->FullName);
    return SHELL_INVALID_PARAMETER;
  }
  // A target equal to the entry or below it is refused, such as "fs0:\a" to "fs0:\a\b". This has
  // to come before MoveEntry's delete of an existing target, which would otherwise remove the
  // source itself.
  CHAR16 *Inner = Trimmed(Target, TRUE);
  ShellPoolGuard InnerGuard{Inner};
  if (Inner == nullptr || Level2IsSameOrBelow(Inner, Entry->FullName)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_MV_INV_SUB, gShellLevel2HiiHandle);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}

// Moves one entry; SHELL_ABORTED ends the list.
SHELL_STATUS MoveEntry(CONST MoveDestination &Where, EFI_SHELL_FILE_INFO *Entry, SHELL_PROMPT_ANSWER *Answer) {
  ShellGrowingText Made;
  Made.Append(Where.Dest);
  if (Where.IsDirectory) {
    const UINTN Length = StrLen(Where.Dest);
    // A separator is added only when neither side brings one: "fs0:\docs" and "a.txt" need it,
    // "fs0:\" and "a.txt" do not.
    if ((Length == 0 || Where.Dest[Length - 1] != u'\\') && Entry->FileName[0] != u'\\') {
      Made.Append(u"\\");
    }
    Made.Append(Entry->FileName);
  }
  CHAR16 *Target = Made.Take();
  ShellPoolGuard Guard{Target};
  if (Target == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, u"mv");
    return SHELL_OUT_OF_RESOURCES;
  }
  // Refusals come before the overwrite question and before anything is deleted, so a refused move
  // changes nothing.
  if (const SHELL_STATUS Refused = Refusal(Where, Entry, Target); Refused != SHELL_SUCCESS) {
    return Refused;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_MV_OUTPUT, gShellLevel2HiiHandle, Entry->FullName, Target);
  const BOOLEAN Exists = !EFI_ERROR(ShellLibFileExists(Target));
  if (Exists) {
    switch (Level2OverwriteAnswer(Answer)) {
      case ShellAnswerYes:
      case ShellAnswerAll:
        break;
      case ShellAnswerNo:
        // Declining to overwrite skips this entry without counting as a failure, and the list goes
        // on.
        return SHELL_SUCCESS;
      default:
        return SHELL_ABORTED;
    }
  }
  EFI_STATUS Status = EFI_SUCCESS;
  // Decided before the delete below, because a rename needs the target name free even for a plain
  // file.
  const BOOLEAN InPlace = SameVolume(Entry->FullName, Target, Where.Current);
  // A file copied onto a file replaces it only once the copy is complete; anything else goes first.
  if (Exists && (InPlace || IsDirectoryEntry(Entry) || ShellLibIsDirectory(Target) == EFI_SUCCESS)) {
    ShellLibDeleteFileByName(Target);
  }
  if (InPlace) {
    Status = Rename(Entry, Target);
    if (EFI_ERROR(Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_STATUS, gShellLevel2HiiHandle, u"mv", Status);
    }
  } else {
    Status = CopyAndDelete(Entry, Target, Answer);
  }
  if (EFI_ERROR(Status)) {
    return StatusOfFailure(Status);
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_RES_OK, gShellLevel2HiiHandle);
  return SHELL_SUCCESS;
}

// Where the list goes: an existing directory (entries go into it), or the new name of a single entry.
SHELL_STATUS ResolveDestination(MoveDestination *Where, UINTN Sources) {
  // A destination that starts with '\' has no map name, so it is joined to the current directory's
  // volume. In "fs0:\docs", "\new" becomes "fs0:\new".
  if (Where->Dest[0] == u'\\') {
    if (Where->Current == nullptr) {
      return SHELL_INVALID_PARAMETER;
    }
    ShellGrowingText Rooted;
    Rooted.Append(Where->CurrentPath);
    // CurrentPath is copied first because the cut after the colon writes into the text, and
    // Refusal still needs the whole path.
    ShellPoolGuard RootGuard{Rooted.Take()};
    if (RootGuard.Buffer == nullptr) {
      return SHELL_OUT_OF_RESOURCES;
    }
    auto *Root = static_cast<CHAR16 *>(RootGuard.Buffer);
    CHAR16 *Colon = StrStr(Root, u":");
    if (Colon != nullptr) {
      Colon[1] = u'\0';
    }
    ShellGrowingText Made;
    Made.Append(Root);
    // Made takes its copy of Dest before the old text is freed; the reverse order would read freed
    // memory.
    Made.Append(Where->Dest);
    PoolFree(Where->Dest);
    Where->Dest = Made.Take();
  } else {
    EFI_SHELL_FILE_INFO *Matches = nullptr;
    // Read only: looking the destination up must not create it.
    if (const SHELL_STATUS Looked = Level2LookUp(u"mv", Where->Dest, EFI_FILE_MODE_READ, &Matches);
        Looked != SHELL_SUCCESS) {
      return Looked;
    }
    if (Matches != nullptr) {
      auto *First = reinterpret_cast<EFI_SHELL_FILE_INFO *>(GetFirstNode(&Matches->Link));
      SHELL_STATUS Status = SHELL_SUCCESS;
      // A second node after the first means that the pattern matched more than one entry, so there
      // is no single place to move to.
      if (GetNextNode(&Matches->Link, &First->Link) != &Matches->Link) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_DEST_AMBIG, gShellLevel2HiiHandle, u"mv", Where->Dest);
        Status = SHELL_INVALID_PARAMETER;
      } else if (!IsDirectoryEntry(First) && Sources > 1) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_DEST_EXIST_FILE, gShellLevel2HiiHandle, u"mv", Where->Dest);
        Status = SHELL_INVALID_PARAMETER;
      } else {
        // An existing file named as the one source's destination is that file, to be overwritten.
        PoolFree(Where->Dest);
        // The full name and the attribute are taken from the match before the list that holds them
        // is freed below.
        Where->Dest = ShellCopyText(First->FullName);
        Where->Attribute = First->Info != nullptr ? First->Info->Attribute : 0;
      }
      ShellLibFreeFileList(&Matches);
      if (Status != SHELL_SUCCESS) {
        return Status;
      }
    } else if (StrStr(Where->Dest, u":") == nullptr) {
      // Nothing matched and no volume is named, so the name is taken as a new one relative to the
      // current directory, which must therefore exist.
      if (Where->Current == nullptr) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_NO_CWD, gShellLevel2HiiHandle, u"mv");
        return SHELL_INVALID_PARAMETER;
      }
      ShellGrowingText Made;
      Made.Append(Where->CurrentPath);
      Made.Append(Where->Dest);
      PoolFree(Where->Dest);
      Where->Dest = Made.Take();
    }
  }
  // The one check for the branches above that replace Dest; a failed allocation in them leaves it
  // NULL.
  if (Where->Dest == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPathCleanUp(Where->Dest);
  // Not knowing whether the destination is a directory is no answer that it is not one.
  const EFI_STATUS Directory = ShellLibIsDirectory(Where->Dest);
  if (EFI_ERROR(Directory) && Directory != EFI_NOT_FOUND) {
    return Level2ReportWalkFailure(u"mv", Where->Dest, Directory);
  }
  // EFI_NOT_FOUND gets this far and gives FALSE: the destination does not exist yet and is used as
  // the new name.
  Where->IsDirectory = Directory == EFI_SUCCESS;
  return SHELL_SUCCESS;
}

// "." and ".." are left out because MvMoveList does not move them, and counting them would make
// one real source look like several.
UINTN CountNamed(EFI_SHELL_FILE_INFO *List) {
  UINTN Count = 0;
  // A link can be cast to its entry because Link is the first member of EFI_SHELL_FILE_INFO.
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link; Link = GetNextNode(&List->Link, Link)) {
    Count += ShellIsDotName(reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link)->FileName) ? 0 : 1;
  }
  return Count;
}

// Every entry of one source list; the first failure is the result, and the entries after it still move.
SHELL_STATUS MvMoveList(EFI_SHELL_FILE_INFO *FileList, SHELL_PROMPT_ANSWER *Answer, CONST CHAR16 *Destination) {
  MoveDestination Where{gShellProtocolInstance->GetCurDir(nullptr), nullptr, nullptr, FALSE, 0};
  ShellGrowingText CurrentPath;
  if (Where.Current != nullptr) {
    CurrentPath.Append(Where.Current);
    CurrentPath.Append(u"\\");
  }
  Where.CurrentPath = CurrentPath.Take();
  ShellPoolGuard CurrentGuard{Where.CurrentPath};
  // CurrentPath may be NULL only when there is no current directory; with one, NULL means that the
  // pool ran out.
  if ((Where.Current != nullptr && Where.CurrentPath == nullptr) ||
      EFI_ERROR(ShellStrDupWithoutQuotes(Destination, &Where.Dest))) {
    return SHELL_OUT_OF_RESOURCES;
  }
  SHELL_STATUS Status = ResolveDestination(&Where, CountNamed(FileList));
  // The guard is set up after ResolveDestination, since that call may free and replace Dest. Set
  // up earlier, it would free the old pointer a second time.
  ShellPoolGuard DestGuard{Where.Dest};
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&FileList->Link);
       Link != &FileList->Link && Status != SHELL_ABORTED && !ShellLibCheckExecutionBreak();
       Link = GetNextNode(&FileList->Link, Link)) {
    auto *Entry = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link);
    if (!ShellIsDotName(Entry->FileName)) {
      const SHELL_STATUS Moved = MoveEntry(Where, Entry, Answer);
      // An abort replaces an earlier failure because it must end the loop. Otherwise the first
      // failure is kept, and a later success does not hide it.
      Status = Moved == SHELL_ABORTED || Status == SHELL_SUCCESS ? Moved : Status;
    }
  }
  return Status;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunMv(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(u"mv", kLevel2NoFlags, [](SHELL_ARG_PACKAGE *Package) {
    UINTN Values = 0;
    CONST CHAR16 *Current = nullptr;
    if (Level2SourcesAndDestination(u"mv", Package, &Values, &Current) != SHELL_SUCCESS) {
      return SHELL_INVALID_PARAMETER;
    }
    ShellGrowingText Here;
    // With a single value there is no destination argument, and the source moves into the current
    // directory. The added '\' turns a bare map name into that volume's root.
    if (Values == 1) {
      Here.Append(Current);
      Here.Append(u"\\");
    }
    ShellPoolGuard HereGuard{Here.Take()};
    CONST CHAR16 *Destination =
        Values == 1 ? static_cast<CHAR16 *>(HereGuard.Buffer) : ShellArgsGetPositional(Package, Values);
    if (Destination == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, u"mv");
      return SHELL_OUT_OF_RESOURCES;
    }
    SHELL_STATUS Status = SHELL_SUCCESS;
    SHELL_PROMPT_ANSWER Answer = ShellAnswerNone;
    // With three values, positions 1 and 2 are sources and 3 is the destination; with one value,
    // position 1 is the source.
    for (UINTN Position = 1; Position <= (Values == 1 ? 1 : Values - 1) && !ShellLibCheckExecutionBreak(); Position++) {
      EFI_SHELL_FILE_INFO *List = nullptr;
      CONST CHAR16 *Pattern = ShellArgsGetPositional(Package, Position);
      if (const SHELL_STATUS Looked = Level2LookUp(u"mv", Pattern, kReadWrite, &List); Looked != SHELL_SUCCESS) {
        Status = Looked;
        continue;
      }
      if (List == nullptr) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NOT_FOUND, gShellLevel2HiiHandle, u"mv", Pattern);
        Status = SHELL_NOT_FOUND;
        continue;
      }
      const SHELL_STATUS Moved = MvMoveList(List, &Answer, Destination);
      Status = Status == SHELL_SUCCESS ? Moved : Status;
      // Freeing the list also closes its files, so an error here is reported, but only when
      // nothing failed before it.
      if (EFI_ERROR(ShellLibFreeFileList(&List)) && Status == SHELL_SUCCESS) {
        ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_ERR_FILE, gShellLevel2HiiHandle, u"mv",
                        ShellArgsGetPositional(Package, 1), EFI_ACCESS_DENIED);
        Status = SHELL_ACCESS_DENIED;
      }
    }
    return ShellLibCheckExecutionBreak() ? SHELL_ABORTED : Status;
  });
}
