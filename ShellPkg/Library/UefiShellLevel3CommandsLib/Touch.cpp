/*
 * Sets the times of the named files to now and, with -r, those of what the named directories hold.
 * The command walks its arguments with Level3ForEachListedFile and gives every opened entry to
 * TouchOneFile, which hands a directory on to TouchContents; that calls TouchOneFile again for
 * what it finds, so the two go down the tree together.
 */
#include <Internal/ShellPool.h>
#include <Library/FileHandleLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "Level3Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kTouchFlags[] = {{u"-r", ShellFlagPlain}, {nullptr, ShellFlagPlain}};

VOID ReportCannotOpen(CONST CHAR16 *Name) {
  ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN, gShellLevel3HiiHandle, u"touch", Name);
}

// Declared ahead because TouchContents and TouchOneFile call each other.
EFI_STATUS TouchOneFile(CONST CHAR16 *FullName, SHELL_FILE_HANDLE Handle, BOOLEAN Recurse);

// Touches what a directory holds, "." and ".." aside; the first failure ends the walk.
EFI_STATUS TouchContents(CONST CHAR16 *FullName, SHELL_FILE_HANDLE Directory) {
  EFI_SHELL_FILE_INFO *List = nullptr;
  if (EFI_ERROR(gShellProtocolInstance->FindFilesInDir(Directory, &List))) {
    return EFI_INVALID_PARAMETER;
  }
  // A directory with nothing to list is a success, and there is no list to free.
  if (List == nullptr) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (EFI_LIST_ENTRY *Node = GetFirstNode(&List->Link); Node != &List->Link && !EFI_ERROR(Status);
       Node = GetNextNode(&List->Link, Node)) {
    auto *Entry = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Node);
    if (ShellIsDotName(Entry->FileName)) {
      continue;
    }
    // The handle is opened for writing too, since setting the file information needs it.
    if (EFI_ERROR(ShellLibOpenDirEntry(FullName, Entry, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE))) {
      ReportCannotOpen(Entry->FullName);
      Status = EFI_ACCESS_DENIED;
      break;
    }
    Status = TouchOneFile(Entry->FullName, Entry->Handle, TRUE);
    ShellLibCloseFile(&Entry->Handle);
    // Cleared so that the list, when it is freed below, does not hold a handle that is already
    // closed.
    Entry->Handle = nullptr;
  }
  if (EFI_ERROR(gShellProtocolInstance->FreeFileList(&List))) {
    Status = EFI_INVALID_PARAMETER;
  }
  return Status;
}

// Sets the modification and last-access times to now; a clock that cannot be read leaves the file as it was.
EFI_STATUS TouchOneFile(CONST CHAR16 *FullName, SHELL_FILE_HANDLE Handle, BOOLEAN Recurse) {
  EFI_FILE_INFO *Info = gShellProtocolInstance->GetFileInfo(Handle);
  ShellPoolGuard Guard{Info};
  if (Info == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  if ((Info->Attribute & EFI_FILE_READ_ONLY) != 0) {
    ReportCannotOpen(FullName);
    return EFI_ACCESS_DENIED;
  }
  // The clock writes straight into the record just read, so the size, attributes and name go back
  // unchanged with the new times.
  if (const EFI_STATUS Clock = gRT->GetTime(&Info->ModificationTime, nullptr); EFI_ERROR(Clock)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_ERR_UK, gShellLevel3HiiHandle, u"gRT->GetTime", Clock);
  } else {
    Info->LastAccessTime = Info->ModificationTime;
    if (const EFI_STATUS Status = gShellProtocolInstance->SetFileInfo(Handle, Info); EFI_ERROR(Status)) {
      ReportCannotOpen(FullName);
      return Status;
    }
  }
  // The directory has its own times set before its contents are visited, and a clock failure does
  // not stop the descent.
  if (Recurse && IsDirectoryHandle(static_cast<EFI_FILE_HANDLE>(Handle)) == EFI_SUCCESS) {
    return TouchContents(FullName, Handle);
  }
  return EFI_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunTouch(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Level3WithArguments(u"touch", kTouchFlags, FALSE, [](SHELL_ARG_PACKAGE *Package) {
    const BOOLEAN Recurse = ShellArgsHasFlag(Package, u"-r");
    return Level3ForEachListedFile(u"touch", Package, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, STR_GEN_PARAM_INV,
                                   [Recurse](EFI_SHELL_FILE_INFO *File, SHELL_STATUS *Status) {
                                     const EFI_STATUS Result = TouchOneFile(File->FullName, File->Handle, Recurse);
                                     // EFI_ACCESS_DENIED was reported where it arose. A missing
                                     // file record or an unreadable directory was not, so the
                                     // message is printed here.
                                     if (EFI_ERROR(Result) && Result != EFI_ACCESS_DENIED) {
                                       ReportCannotOpen(File->FileName);
                                       *Status = SHELL_NOT_FOUND;
                                     }
                                   });
  });
}
