#include <Internal/ShellPool.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Level2FileEngines.h"

namespace {

// Data moves in chunks of up to 1 MiB: a firmware's file system may charge about as much for a call as for
// the bytes it moves. Where memory cannot give that much, 4 KiB.
constexpr UINTN kCopyChunk = 1024 * 1024;
constexpr UINTN kSmallCopyChunk = 4096;

// The chunk in whole pages, which meet any block device's alignment: in pool memory, which may miss it, the
// file system would have to copy every chunk through a buffer of its own. The small chunk comes from the pool.
class ChunkBuffer {
 public:
  ChunkBuffer() {
    EFI_PHYSICAL_ADDRESS Pages = 0;
    if (!EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiBootServicesData, EFI_SIZE_TO_PAGES(kCopyChunk), &Pages))) {
      Bytes_ = reinterpret_cast<VOID *>(UINTN(Pages));
      Size_ = kCopyChunk;
      InPages_ = TRUE;
      return;
    }
    Bytes_ = PoolAlloc(kSmallCopyChunk);
    Size_ = Bytes_ != nullptr ? kSmallCopyChunk : 0;
  }
  ChunkBuffer(CONST ChunkBuffer &) = delete;
  ChunkBuffer &operator=(CONST ChunkBuffer &) = delete;
  ~ChunkBuffer() {
    if (InPages_) {
      gBS->FreePages(EFI_PHYSICAL_ADDRESS(UINTN(Bytes_)), EFI_SIZE_TO_PAGES(kCopyChunk));
    } else if (Bytes_ != nullptr) {
      PoolFree(Bytes_);
    }
  }
  VOID *Bytes() CONST { return Bytes_; }
  UINTN Size() CONST { return Size_; }

 private:
  VOID *Bytes_ = nullptr;
  UINTN Size_ = 0;
  BOOLEAN InPages_ = FALSE;
};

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
  ChunkBuffer Memory;
  CONST UINTN Chunk = Memory.Size();
  VOID *Buffer = Memory.Bytes();
  if (Buffer == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_OUT_MEM, gShellLevel2HiiHandle, Ends.CommandName);
    return SHELL_OUT_OF_RESOURCES;
  }
  for (UINTN ReadSize = Chunk; ReadSize == Chunk;) {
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

// The last element of a path.
CONST CHAR16 *LastElement(CONST CHAR16 *Path) {
  CONST CHAR16 *Last = Path;
  for (CONST CHAR16 *Cursor = Path; *Cursor != u'\0'; ++Cursor) {
    if (*Cursor == u'\\' || *Cursor == u':') {
      Last = Cursor + 1;
    }
  }
  return Last;
}

// Renames the file at Path within its directory.
EFI_STATUS RenameFile(CONST CHAR16 *Path, CONST CHAR16 *NewName) {
  SHELL_FILE_HANDLE Handle = nullptr;
  EFI_STATUS Status = ShellLibOpenFileByName(Path, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0);
  if (!EFI_ERROR(Status)) {
    Status = Level2SetFileName(Handle, NewName);
    ShellLibCloseFile(&Handle);
  }
  return Status;
}

// An existing target is kept under a name of its own until its replacement is complete, when the volume holds
// both (Roomy); else, or where the volume cannot rename, it goes first. Returns the kept copy's path (pool), or
// NULL when the old target is gone.
CHAR16 *SetOldTargetAside(CONST CHAR16 *Dest, BOOLEAN Roomy) {
  ShellGrowingText Aside;
  Aside.Append(Dest);
  Aside.Append(u"~");
  CHAR16 *AsidePath = Aside.Take();
  if (AsidePath != nullptr && Roomy && EFI_ERROR(ShellLibFileExists(AsidePath)) &&
      !EFI_ERROR(RenameFile(Dest, LastElement(AsidePath)))) {
    return AsidePath;
  }
  ShellFreeIfSet(AsidePath);
  ShellLibDeleteFileByName(Dest);
  return nullptr;
}

// The capacity check comes before anything of an existing target is touched: it is replaced only once the
// volume has room for the copy, and a copy that fails leaves the old target (or nothing) behind, never a part.
SHELL_STATUS CopyFile(CopyEnds Ends) {
  if (EFI_ERROR(ShellLibOpenFileByName(Ends.Source, &Ends.SourceHandle, EFI_FILE_MODE_READ, 0))) {
    return Report(STR_CP_SRC_OPEN_FAIL, Ends, Ends.Source, SHELL_ACCESS_DENIED);
  }
  constexpr UINT64 kCreate = EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  const BOOLEAN Existed = !EFI_ERROR(ShellLibFileExists(Ends.Dest));
  SHELL_STATUS Status = SHELL_SUCCESS;
  CHAR16 *Aside = nullptr;
  BOOLEAN Created = !Existed;  // the open handle is of a file this copy made
  if (EFI_ERROR(ShellLibOpenFileByName(Ends.Dest, &Ends.DestHandle, kCreate, 0))) {
    Status = Report(STR_CP_DEST_OPEN_FAIL, Ends, Ends.Dest, SHELL_ACCESS_DENIED);
  } else {
    UINT64 SourceSize = 0;
    UINT64 DestSize = 0;
    UINT64 FreeSpace = 0;
    const BOOLEAN Known = !EFI_ERROR(ShellLibGetFileSize(Ends.SourceHandle, &SourceSize)) &&
                          !EFI_ERROR(ShellLibGetFileSize(Ends.DestHandle, &DestSize)) &&
                          FreeSpaceOf(Ends.DestHandle, &FreeSpace);
    if (Known && FreeSpace < (SourceSize > DestSize ? SourceSize - DestSize : 0)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_CP_DEST_FULL, gShellLevel2HiiHandle, Ends.CommandName);
      Status = EFI_VOLUME_FULL & ~MAX_BIT;
    } else if (Existed) {
      ShellLibCloseFile(&Ends.DestHandle);
      Aside = SetOldTargetAside(Ends.Dest, !Known || FreeSpace >= SourceSize);
      Created = TRUE;
      if (EFI_ERROR(ShellLibOpenFileByName(Ends.Dest, &Ends.DestHandle, kCreate, 0))) {
        Status = Report(STR_CP_DEST_OPEN_FAIL, Ends, Ends.Dest, SHELL_ACCESS_DENIED);
      }
    }
    if (Status == SHELL_SUCCESS) {
      Status = CopyBytes(Ends);
    }
    if (Ends.DestHandle != nullptr) {
      // Closing writes what the volume still holds back; a failure there is a failed write.
      if (Status != SHELL_SUCCESS && Created) {
        ShellLibDeleteFile(&Ends.DestHandle);
      } else if (const EFI_STATUS Closed = ShellLibCloseFile(&Ends.DestHandle); EFI_ERROR(Closed)) {
        Status = Report(STR_CP_WRITE_ERROR, Ends, Ends.Dest, Closed & ~MAX_BIT);
        ShellLibDeleteFileByName(Ends.Dest);
      }
    }
  }
  ShellLibCloseFile(&Ends.SourceHandle);
  if (Aside != nullptr) {
    if (Status == SHELL_SUCCESS) {
      ShellLibDeleteFileByName(Aside);
    } else {
      RenameFile(Aside, LastElement(Ends.Dest));
    }
    PoolFree(Aside);
  }
  return Status;
}

SHELL_STATUS CopyDirectory(CONST CHAR16 *Source, CONST CHAR16 *Dest, SHELL_PROMPT_ANSWER Answer, BOOLEAN Quiet,
                           CONST CHAR16 *CommandName) {
  if (const SHELL_STATUS Deep = Level2CheckTreeDepth(CommandName, Source); Deep != SHELL_SUCCESS) {
    return Deep;
  }
  SHELL_FILE_HANDLE Created = nullptr;
  if (const EFI_STATUS Made = ShellLibCreateDirectory(Dest, &Created); Made == EFI_OUT_OF_RESOURCES) {
    return Level2ReportWalkFailure(CommandName, Dest, Made);
  } else if (EFI_ERROR(Made)) {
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
  // An empty directory opens as nothing found; any other failure to read it fails the copy.
  EFI_SHELL_FILE_INFO *List = nullptr;
  const EFI_STATUS Opened =
      ShellLibOpenFileList(static_cast<CHAR16 *>(ContentsGuard.Buffer), EFI_FILE_MODE_READ, &List);
  if (EFI_ERROR(Opened) || List == nullptr) {
    if (List != nullptr) {
      ShellLibFreeFileList(&List);
    }
    return Opened == EFI_NOT_FOUND || !EFI_ERROR(Opened) ? SHELL_SUCCESS
                                                         : Level2ReportWalkFailure(CommandName, Source, Opened);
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
  // Out of pool, neither whether the target exists nor whether the source is a directory can be told.
  const EFI_STATUS Exists = Quiet ? EFI_NOT_FOUND : ShellLibFileExists(Dest);
  const EFI_STATUS SourceKind = ShellLibIsDirectory(Source);
  if (Exists == EFI_OUT_OF_RESOURCES || SourceKind == EFI_OUT_OF_RESOURCES) {
    return Level2ReportWalkFailure(CommandName, Source, EFI_OUT_OF_RESOURCES);
  }
  if (!EFI_ERROR(Exists)) {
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
  if (SourceKind == EFI_SUCCESS) {
    return CopyDirectory(Source, Dest, *Answer, Quiet, CommandName);
  }
  return CopyFile(CopyEnds{Source, Dest, CommandName, nullptr, nullptr});
}
