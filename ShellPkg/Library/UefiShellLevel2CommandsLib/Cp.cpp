/*
 * Copies the files and directories named on the command line to one destination. CopyNamed splits
 * the values into sources and destination and opens the sources, CpResolveDestination checks what
 * the destination is now, and CpCopyList does the copying. The opened list of sources must live
 * until the copying is over and is released afterwards, whatever the result.
 */
#include <Internal/ShellPool.h>

#include "Level2FileEngines.h"

namespace {

constexpr SHELL_FLAG_ITEM kCpFlags[] = {{u"-r", ShellFlagPlain}, {u"-q", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

constexpr UINT64 kReadWrite = EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;

// An existing destination must be one writable entry; one that does not exist yet is taken as it is written.
SHELL_STATUS CpResolveDestination(EFI_SHELL_FILE_INFO *FileList, CONST CHAR16 *Destination, BOOLEAN Quiet,
                                  BOOLEAN Recursive) {
  EFI_SHELL_FILE_INFO *Matches = nullptr;
  if (const SHELL_STATUS Looked = Level2LookUp(u"cp", Destination, EFI_FILE_MODE_READ, &Matches);
      Looked != SHELL_SUCCESS) {
    return Looked;
  }
  // Success with no match means that nothing of that name exists yet, so the text itself becomes
  // the destination.
  if (Matches == nullptr) {
    return CpCopyList(FileList, Destination, Quiet, Recursive, TRUE, ShellAnswerNone, u"cp");
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  auto *First = reinterpret_cast<EFI_SHELL_FILE_INFO *>(GetFirstNode(&Matches->Link));
  // The entry after the first is the list head exactly when there is one match. A pattern such as
  // *.txt that fits two files is therefore refused.
  if (GetNextNode(&Matches->Link, &First->Link) != &Matches->Link) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_DEST_AMBIG, gShellLevel2HiiHandle, u"cp", Destination);
    Status = SHELL_INVALID_PARAMETER;
  } else {
    EFI_FILE_INFO *Info = First->Handle != nullptr ? gShellProtocolInstance->GetFileInfo(First->Handle) : nullptr;
    ShellPoolGuard Guard{Info};
    if (Info != nullptr && (Info->Attribute & EFI_FILE_READ_ONLY) != 0) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_CP_DEST_RO, gShellLevel2HiiHandle, u"cp");
      Status = SHELL_ACCESS_DENIED;
    } else {
      // The full name of the match is used, so a pattern that fits one entry ends as that entry's
      // real path. It belongs to Matches, which is why the list is freed only after the copy.
      Status = CpCopyList(FileList, First->FullName, Quiet, Recursive, TRUE, ShellAnswerNone, u"cp");
    }
  }
  ShellLibFreeFileList(&Matches);
  return Status;
}

// The sources and the destination from the command line; a single value copies into the current directory.
SHELL_STATUS CopyNamed(SHELL_ARG_PACKAGE *Package, BOOLEAN Quiet, BOOLEAN Recursive) {
  UINTN Values = 0;
  CONST CHAR16 *Current = nullptr;
  if (Level2SourcesAndDestination(u"cp", Package, &Values, &Current) != SHELL_SUCCESS) {
    return SHELL_INVALID_PARAMETER;
  }
  EFI_SHELL_FILE_INFO *Sources = nullptr;
  // The last value is the destination unless it is the only one. For "cp a b c" Values is 3, so
  // positions 1 and 2 are opened as sources and 3 is the target; for "cp a" position 1 is the
  // source.
  SHELL_STATUS Status =
      Level2OpenEveryPattern(u"cp", Package, 1, Values == 1 ? 1 : Values - 1, kReadWrite, Values > 1, &Sources);
  if (Status == SHELL_SUCCESS && Sources != nullptr) {
    // The path is cleaned in a copy of its own, because the argument and the current directory are
    // not this function's to change.
    CHAR16 *Destination = ShellCopyText(Values == 1 ? Current : ShellArgsGetPositional(Package, Values));
    ShellPoolGuard Guard{Destination};
    if (Destination == nullptr) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, u"cp");
      Status = SHELL_OUT_OF_RESOURCES;
    } else {
      Status = CpResolveDestination(Sources, ShellPathCleanUp(Destination), Quiet, Recursive);
    }
  }
  // Sources may have been opened before a later step failed, so the test looks at the list and not
  // at the status.
  if (Sources != nullptr) {
    const EFI_STATUS Released = ShellLibFreeFileList(&Sources);
    // A failed release is reported only after a good copy, so that it does not hide an earlier
    // error.
    if (EFI_ERROR(Released) && Status == SHELL_SUCCESS && Values > 1) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_ERR_FILE, gShellLevel2HiiHandle, u"cp",
                      ShellArgsGetPositional(Package, Values), Released);
      Status = SHELL_ACCESS_DENIED;
    }
  }
  return Status;
}

}  // namespace

// In a script cp never asks: it runs as with -q.
SHELL_STATUS EFIAPI ShellCommandRunCp(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level2WithArguments(u"cp", kCpFlags, [](SHELL_ARG_PACKAGE *Package) {
    const BOOLEAN Quiet = gShellProtocolInstance->BatchIsActive() || ShellArgsHasFlag(Package, u"-q");
    const SHELL_STATUS Status = CopyNamed(Package, Quiet, ShellArgsHasFlag(Package, u"-r"));
    // A break wins over any other result, also over a copy that reported success.
    return ShellLibCheckExecutionBreak() ? SHELL_ABORTED : Status;
  });
}
