#include <Internal/ShellPool.h>

#include "Level2FileEngines.h"

namespace {

constexpr UINTN kCopyChunk = 4096;

// The destination volume's free space; FALSE when it cannot be read.
BOOLEAN FreeSpaceOf(SHELL_FILE_HANDLE Handle, UINT64 *FreeSpace) {
  EFI_FILE_SYSTEM_INFO *Info = Level2ReadVolumeInfo(Handle);
  ShellPoolGuard Guard{Info};
  if (Info != nullptr) {
    *FreeSpace = Info->FreeSpace;
  }
  return Info != nullptr;
}

struct CopyEnds {
  CONST CHAR16 *Source;
  CONST CHAR16 *Dest;
  CONST CHAR16 *CommandName;
  SHELL_FILE_HANDLE SourceHandle;
  SHELL_FILE_HANDLE DestHandle;
};

SHELL_STATUS Report(EFI_STRING_ID Message, CONST CopyEnds &Ends, CONST CHAR16 *Name, SHELL_STATUS Status) {
  ShellPrintHiiAt(-1, -1, nullptr, Message, gShellLevel2HiiHandle, Ends.CommandName, Name);
  return Status;
}

// The bytes, chunk by chunk. A short write is a write error too, so a copy never ends shorter than its source.
SHELL_STATUS CopyBytes(CONST CopyEnds &Ends) {
  UINT64 SourceSize = 0;
  UINT64 DestSize = 0;
  UINT64 FreeSpace = 0;
  if (!EFI_ERROR(ShellLibGetFileSize(Ends.SourceHandle, &SourceSize)) &&
      !EFI_ERROR(ShellLibGetFileSize(Ends.DestHandle, &DestSize)) && FreeSpaceOf(Ends.DestHandle, &FreeSpace) &&
      FreeSpace < (SourceSize > DestSize ? SourceSize - DestSize : 0)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_CP_DEST_FULL, gShellLevel2HiiHandle, Ends.CommandName);
    return EFI_VOLUME_FULL & ~MAX_BIT;
  }
  VOID *Buffer = PoolAllocZero(kCopyChunk);
  ShellPoolGuard Guard{Buffer};
  if (Buffer == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, Ends.CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  for (UINTN ReadSize = kCopyChunk; ReadSize == kCopyChunk;) {
    EFI_STATUS Status = ShellLibReadFile(Ends.SourceHandle, &ReadSize, Buffer);
    if (EFI_ERROR(Status)) {
      return Report(STR_CP_READ_ERROR, Ends, Ends.Source, Status & ~MAX_BIT);
    }
    UINTN Written = ReadSize;
    Status = ShellLibWriteFile(Ends.DestHandle, &Written, Buffer);
    if (!EFI_ERROR(Status) && Written != ReadSize) {
      Status = EFI_VOLUME_FULL;
    }
    if (EFI_ERROR(Status)) {
      return Report(STR_CP_WRITE_ERROR, Ends, Ends.Dest, Status & ~MAX_BIT);
    }
  }
  return SHELL_SUCCESS;
}

SHELL_STATUS CopyFile(CopyEnds Ends) {
  ShellLibDeleteFileByName(Ends.Dest);
  if (EFI_ERROR(ShellLibOpenFileByName(Ends.Dest, &Ends.DestHandle,
                                       EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    return Report(STR_CP_DEST_OPEN_FAIL, Ends, Ends.Dest, SHELL_ACCESS_DENIED);
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  if (EFI_ERROR(ShellLibOpenFileByName(Ends.Source, &Ends.SourceHandle, EFI_FILE_MODE_READ, 0))) {
    Status = Report(STR_CP_SRC_OPEN_FAIL, Ends, Ends.Source, SHELL_ACCESS_DENIED);
  } else {
    Status = CopyBytes(Ends);
    ShellLibCloseFile(&Ends.SourceHandle);
  }
  // Closing writes what the volume still holds back; a failure there is a failed write.
  const EFI_STATUS Closed = ShellLibCloseFile(&Ends.DestHandle);
  if (Status == SHELL_SUCCESS && EFI_ERROR(Closed)) {
    Status = Report(STR_CP_WRITE_ERROR, Ends, Ends.Dest, Closed & ~MAX_BIT);
  }
  return Status;
}

SHELL_STATUS CopyDirectory(CONST CHAR16 *Source, CONST CHAR16 *Dest, SHELL_PROMPT_ANSWER Answer, BOOLEAN Quiet,
                           CONST CHAR16 *CommandName) {
  SHELL_FILE_HANDLE Created = nullptr;
  if (EFI_ERROR(ShellLibCreateDirectory(Dest, &Created))) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_CP_DEST_DIR_FAIL, gShellLevel2HiiHandle, CommandName, Dest);
    return SHELL_ACCESS_DENIED;
  }
  ShellLibCloseFile(&Created);
  ShellGrowingText Contents;
  Contents.Append(Source);
  Contents.Append(u"\\*");
  ShellGrowingText Into;
  Into.Append(Dest);
  Into.Append(u"\\");
  ShellPoolGuard ContentsGuard{Contents.Take()};
  ShellPoolGuard IntoGuard{Into.Take()};
  if (ContentsGuard.Buffer == nullptr || IntoGuard.Buffer == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  EFI_SHELL_FILE_INFO *List = nullptr;
  if (EFI_ERROR(ShellLibOpenFileList(static_cast<CHAR16 *>(ContentsGuard.Buffer), EFI_FILE_MODE_READ, &List)) ||
      List == nullptr) {
    return SHELL_SUCCESS;
  }
  const SHELL_STATUS Status =
      CpCopyList(List, static_cast<CHAR16 *>(IntoGuard.Buffer), Quiet, TRUE, FALSE, Answer, CommandName);
  ShellLibFreeFileList(&List);
  return Status;
}

}  // namespace

SHELL_STATUS CpCopyOneItem(IN CONST CHAR16 *Source, IN CONST CHAR16 *Dest, IN OUT SHELL_PROMPT_ANSWER *Answer,
                           IN BOOLEAN Quiet, IN CONST CHAR16 *CommandName) {
  if (StrCompare(Source, Dest) == 0) {
    return SHELL_SUCCESS;
  }
  if (!Quiet && !EFI_ERROR(ShellLibFileExists(Dest))) {
    switch (Level2OverwriteAnswer(Answer)) {
      case ShellAnswerYes:
      case ShellAnswerAll:
        break;
      case ShellAnswerNo:
        return SHELL_SUCCESS;
      default:
        return SHELL_ABORTED;
    }
  }
  if (ShellLibIsDirectory(Source) == EFI_SUCCESS) {
    return CopyDirectory(Source, Dest, *Answer, Quiet, CommandName);
  }
  return CopyFile(CopyEnds{Source, Dest, CommandName, nullptr, nullptr});
}
