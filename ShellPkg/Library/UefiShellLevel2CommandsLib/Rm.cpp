/*
 * Deletes files and whole directory trees. The command collects the matches of its patterns into
 * one list, and RemoveListed turns away volume roots and whatever holds the current directory
 * before it calls RmRemoveTree. RmRemoveTree and RemoveContents call each other to go down a tree,
 * so a directory's contents are gone before the directory itself is deleted. The mv command uses
 * RmRemoveTree too, and the list checks in RemoveListed do not apply there.
 */
#include <Internal/ShellPool.h>
#include <Library/FileHandleLib.h>

#include "Level2FileEngines.h"

namespace {

constexpr SHELL_FLAG_ITEM kRmFlags[] = {{u"-q", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

BOOLEAN IsDirectory(EFI_SHELL_FILE_INFO *Node) {
  return IsDirectoryHandle(static_cast<EFI_FILE_HANDLE>(Node->Handle)) == EFI_SUCCESS;
}

BOOLEAN IsReadOnly(CONST EFI_SHELL_FILE_INFO *Node) {
  return Node->Info != nullptr && (Node->Info->Attribute & EFI_FILE_READ_ONLY) != 0;
}

// Whether the directory holds anything besides "." and ".."; a directory that cannot be read is a failure, for
// deleting it unread could free what other entries still use.
EFI_STATUS HasContents(SHELL_FILE_HANDLE Directory, BOOLEAN *Has) {
  *Has = FALSE;
  EFI_FILE_INFO *Entry = nullptr;
  BOOLEAN NoFile = FALSE;
  EFI_STATUS Status = FindFirstDirEntry(static_cast<EFI_FILE_HANDLE>(Directory), &Entry);
  for (; !EFI_ERROR(Status) && !NoFile;
       Status = FindNextDirEntry(static_cast<EFI_FILE_HANDLE>(Directory), Entry, &NoFile)) {
    if (!ShellIsDotName(Entry->FileName)) {
      // One real entry settles the question. Leaving the search early means that the entry buffer
      // has to be freed here.
      PoolFree(Entry);
      *Has = TRUE;
      return EFI_SUCCESS;
    }
  }
  if (!NoFile) {
    ShellFreeIfSet(Entry);
  }
  return Status;
}

// A pending break ends every level of the delete: the look leaves it pending for the levels above.
BOOLEAN BreakPending() {
  if (!ShellLibCheckExecutionBreak()) {
    return FALSE;
  }
  // Checking the break event clears it, so it is signalled again; otherwise the loop in
  // RemoveListed would not see the break and would go on to the next entry.
  gBS->SignalEvent(gShellProtocolInstance->ExecutionBreak);
  return TRUE;
}

BOOLEAN ConfirmSubtree(CONST CHAR16 *FullName) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_DELETE_CONF, gShellLevel2HiiHandle, FullName);
  SHELL_PROMPT_ANSWER *Answer = nullptr;
  const EFI_STATUS Status = ShellPromptForAnswer(ShellPromptYesNo, nullptr, reinterpret_cast<VOID **>(&Answer));
  ShellPoolGuard Guard{Answer};
  // Only a clear yes allows the delete; a failed prompt or a missing answer counts as no.
  return !EFI_ERROR(Status) && Answer != nullptr && *Answer == ShellAnswerYes;
}

// Deletes what the directory holds; the first failure ends it and leaves the rest.
SHELL_STATUS RemoveContents(EFI_SHELL_FILE_INFO *Node, BOOLEAN Quiet) {
  EFI_SHELL_FILE_INFO *List = nullptr;
  if (const EFI_STATUS Found = gShellProtocolInstance->FindFilesInDir(Node->Handle, &List); EFI_ERROR(Found)) {
    // A failed search may still have left a partial list, which is freed before the failure is
    // reported.
    if (List != nullptr) {
      gShellProtocolInstance->FreeFileList(&List);
    }
    return Level2ReportWalkFailure(u"rm", Node->FullName, Found);
  }
  if (List == nullptr) {
    return SHELL_SUCCESS;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link && Status == SHELL_SUCCESS;
       Link = GetNextNode(&List->Link, Link)) {
    if (BreakPending()) {
      Status = SHELL_ABORTED;
      break;
    }
    auto *Child = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link);
    if (ShellIsDotName(Child->FileName)) {
      continue;
    }
    // A read-only child does not open for writing: it is refused for what it is.
    if (EFI_ERROR(ShellLibOpenDirEntry(Node->FullName, Child, kReadWrite)) && !IsReadOnly(Child)) {
      // Masking the high error bit turns the EFI code into the shell status of the same number:
      // EFI_ACCESS_DENIED becomes 15, SHELL_ACCESS_DENIED.
      Status = SHELL_STATUS(Child->Status & ~MAX_BIT);
    } else {
      // A read-only child may come here without an open handle. That works because RmRemoveTree
      // tests the attribute first and returns before it uses the handle.
      Status = RmRemoveTree(Child, Quiet);
    }
  }
  gShellProtocolInstance->FreeFileList(&List);
  return Status;
}

// The root of a volume: nothing after the ":\".
BOOLEAN IsVolumeRoot(CONST CHAR16 *FullName) {
  CONST CHAR16 *Colon = StrStr(FullName, u":");
  // "fs0:" and "fs0:\" are roots, "fs0:\a" is not.
  return Colon != nullptr && (Colon[1] == u'\0' || (Colon[1] == u'\\' && Colon[2] == u'\0'));
}

// EFI_SUCCESS when the current directory is Node or lies below it, EFI_NOT_FOUND when it does not (or there is
// none), and EFI_OUT_OF_RESOURCES when the pool ran out comparing them.
EFI_STATUS HoldsCurrentDirectory(EFI_SHELL_FILE_INFO *Node) {
  CONST CHAR16 *Current = gShellProtocolInstance->GetCurDir(nullptr);
  if (Current == nullptr) {
    return EFI_NOT_FOUND;
  }
  ShellGrowingText Here;
  Here.Append(Current);
  // The added '\' lets the pattern match the directory itself and keeps similar names apart. In
  // "fs0:\a\b", the text "fs0:\a\b\" matches both "fs0:\a\*" and "fs0:\a\b\*", while "fs0:\ab\"
  // does not match "fs0:\a\*".
  Here.Append(u"\\");
  ShellGrowingText Pattern;
  Pattern.Append(Node->FullName);
  if (IsDirectory(Node)) {
    Pattern.Append(u"\\*");
  }
  ShellPoolGuard HereGuard{Here.Take()};
  ShellPoolGuard PatternGuard{Pattern.Take()};
  if (HereGuard.Buffer == nullptr || PatternGuard.Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  return gShellCollation->MetaiMatch(gShellCollation, static_cast<CHAR16 *>(HereGuard.Buffer),
                                     static_cast<CHAR16 *>(PatternGuard.Buffer))
             ? EFI_SUCCESS
             : EFI_NOT_FOUND;
}

// Every entry of the list, until one that must not be deleted ends the command.
SHELL_STATUS RemoveListed(EFI_SHELL_FILE_INFO *List, BOOLEAN Quiet) {
  SHELL_STATUS Status = SHELL_SUCCESS;
  for (EFI_LIST_ENTRY *Link = GetFirstNode(&List->Link); Link != &List->Link && !ShellLibCheckExecutionBreak();
       Link = GetNextNode(&List->Link, Link)) {
    auto *Node = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link);
    if (ShellIsDotName(Node->FileName)) {
      continue;
    }
    // An entry that did not open has no handle to work with, so its status is tested before
    // HoldsCurrentDirectory and RmRemoveTree use the handle.
    if (EFI_ERROR(Node->Status)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_DELETE_ERR2, gShellLevel2HiiHandle, Node->Status);
      return SHELL_ACCESS_DENIED;
    }
    // A root is refused in the same way as a directory that holds the current one, wherever the
    // current directory is.
    const EFI_STATUS Holds = IsVolumeRoot(Node->FullName) ? EFI_SUCCESS : HoldsCurrentDirectory(Node);
    if (Holds == EFI_OUT_OF_RESOURCES) {
      return Level2ReportWalkFailure(u"rm", Node->FullName, Holds);
    }
    if (Holds == EFI_SUCCESS) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_DELETE_ERR3, gShellLevel2HiiHandle, Node->FullName);
      return SHELL_INVALID_PARAMETER;
    }
    Status = RmRemoveTree(Node, Quiet);
  }
  return Status;
}

}  // namespace

// Deletes the node and what it holds. The tests come first: read-only, then whether the directory
// can be read, then the depth of a tree with contents. Without Quiet, each directory with contents
// needs its own yes, nested ones included, and a no returns SHELL_ABORTED, which also ends the
// levels above. Contents removed before a failure are not restored.
SHELL_STATUS RmRemoveTree(IN OUT EFI_SHELL_FILE_INFO *Node, IN BOOLEAN Quiet) {
  if (IsReadOnly(Node)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_READ_ONLY, gShellLevel2HiiHandle, u"rm", Node->FullName);
    return SHELL_ACCESS_DENIED;
  }
  BOOLEAN Contents = FALSE;
  if (IsDirectory(Node)) {
    if (const EFI_STATUS Read = HasContents(Node->Handle, &Contents); EFI_ERROR(Read)) {
      return Level2ReportWalkFailure(u"rm", Node->FullName, Read);
    }
    // The depth matters only when there is something to go down into; an empty directory is
    // deleted at any depth.
    if (const SHELL_STATUS Deep = Level2CheckTreeDepth(u"rm", Node->FullName); Contents && Deep != SHELL_SUCCESS) {
      return Deep;
    }
  }
  if (Contents) {
    if (!Quiet && !ConfirmSubtree(Node->FullName)) {
      return SHELL_ABORTED;
    }
    if (const SHELL_STATUS Status = RemoveContents(Node, Quiet); Status != SHELL_SUCCESS) {
      return Status;
    }
  }
  if (!Quiet) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_DELETE, gShellLevel2HiiHandle, Node->FullName);
  }
  const EFI_STATUS Status = gShellProtocolInstance->DeleteFile(Node->Handle);
  // DeleteFile closes the handle even when the delete fails. Clearing it keeps the later freeing
  // of the list from closing it a second time.
  Node->Handle = nullptr;
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_DELETE_ERR, gShellLevel2HiiHandle, Status);
    return SHELL_ACCESS_DENIED;
  }
  if (!Quiet) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_RM_LOG_DELETE_COMP, gShellLevel2HiiHandle);
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS EFIAPI ShellCommandRunRm(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(u"rm", kRmFlags, [](SHELL_ARG_PACKAGE *Package) {
    if (ShellArgsGetPositional(Package, 1) == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gShellLevel2HiiHandle, u"rm");
      return SHELL_INVALID_PARAMETER;
    }
    EFI_SHELL_FILE_INFO *List = nullptr;
    // Position 0 is the command's own name, so "rm a b" has a count of 3 and its patterns are 1 to
    // 2.
    SHELL_STATUS Status =
        Level2OpenEveryPattern(u"rm", Package, 1, ShellArgsCountPositional(Package) - 1, kReadWrite, FALSE, &List);
    if (Status == SHELL_SUCCESS) {
      Status = RemoveListed(List, ShellArgsHasFlag(Package, u"-q"));
    }
    // The list is freed after a failed lookup as well, since some patterns may have been opened
    // before the one that failed.
    if (List != nullptr) {
      ShellLibFreeFileList(&List);
    }
    return Status;
  });
}
