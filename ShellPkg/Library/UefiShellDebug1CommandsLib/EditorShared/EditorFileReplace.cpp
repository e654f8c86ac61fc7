#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "EditorShared.h"

namespace {

// A free name beside FileName for the new version and for the old one while they change places.
constexpr UINTN kSideNames = 100;

CHAR16 *PickSideName(IN CONST CHAR16 *FileName, IN CONST CHAR16 *Tag) {
  for (UINTN Number = 0; Number < kSideNames; Number++) {
    CHAR16 *Name = AppendFormattedString(nullptr, u"%s.~%s%d", FileName, Tag, Number);
    if (Name == nullptr) {
      return nullptr;
    }
    const EFI_STATUS Status = ShellLibFileExists(Name);
    if (Status == EFI_NOT_FOUND) {
      return Name;
    }
    PoolFree(Name);
    if (EFI_ERROR(Status)) {
      return nullptr;
    }
  }
  return nullptr;
}

// The part of a path after its last '\' or ':', which is what a rename in place names.
CONST CHAR16 *LastComponent(IN CONST CHAR16 *Name) {
  CONST CHAR16 *Last = Name;
  for (CONST CHAR16 *Cursor = Name; *Cursor != u'\0'; Cursor++) {
    if (*Cursor == u'\\' || *Cursor == u':') {
      Last = Cursor + 1;
    }
  }
  return Last;
}

// Gives the open file a new name in its directory.
EFI_STATUS Rename(IN SHELL_FILE_HANDLE File, IN CONST CHAR16 *NewName) {
  EFI_FILE_INFO *Current = ShellLibGetFileInfo(File);
  ShellPoolGuard CurrentGuard{Current};
  CONST CHAR16 *Name = LastComponent(NewName);
  const UINTN Size = SIZE_OF_EFI_FILE_INFO + StrSize(Name);
  auto *Record = static_cast<EFI_FILE_INFO *>(PoolAllocZero(Size));
  ShellPoolGuard RecordGuard{Record};
  if (Current == nullptr || Record == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Record, Current, SIZE_OF_EFI_FILE_INFO);
  Record->Size = Size;
  StrCopyS(Record->FileName, (Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16), Name);
  return gShellProtocolInstance->SetFileInfo(File, Record);
}

// What becomes of the new file once the swap is over.
enum class NEW_FILE { Delete, Keep };

constexpr UINTN kCopyChunk = 0x10000;

// A firmware that cannot rename gets the new version copied under FileName instead, the old one deleted first.
// Should the copy fail, the new file stays under its side name: it is then the only whole version.
EFI_STATUS CopyInto(IN CONST CHAR16 *FileName, IN UINT64 Attributes, IN SHELL_FILE_HANDLE New, IN UINT8 *Chunk,
                    OUT NEW_FILE *Fate) {
  SHELL_FILE_HANDLE Final = nullptr;
  EFI_STATUS Status = ShellLibOpenFileByName(
      FileName, &Final, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, Attributes);
  if (EFI_ERROR(Status)) {
    *Fate = NEW_FILE::Keep;
    return Status;
  }
  Status = ShellLibSetFilePosition(New, 0);
  for (UINTN Got = kCopyChunk; !EFI_ERROR(Status) && Got == kCopyChunk;) {
    Status = ShellLibReadFile(New, &Got, Chunk);
    UINTN Put = Got;
    if (!EFI_ERROR(Status) && Got > 0) {
      Status = ShellLibWriteFile(Final, &Put, Chunk);
      if (!EFI_ERROR(Status) && Put != Got) {
        Status = EFI_VOLUME_FULL;
      }
    }
  }
  if (!EFI_ERROR(Status)) {
    Status = ShellLibCloseFile(&Final);
  } else {
    ShellLibDeleteFile(&Final);
  }
  *Fate = EFI_ERROR(Status) ? NEW_FILE::Keep : NEW_FILE::Delete;
  return Status;
}

// The new file, written and still open, takes FileName: renamed into place after the old one is renamed aside
// (which goes only once the new one is in place), or copied there where the firmware cannot rename.
EFI_STATUS Swap(IN CONST CHAR16 *FileName, IN UINT64 Attributes, IN SHELL_FILE_HANDLE New, OUT NEW_FILE *Fate) {
  *Fate = NEW_FILE::Delete;
  auto *Chunk = static_cast<UINT8 *>(PoolAlloc(kCopyChunk));
  ShellPoolGuard ChunkGuard{Chunk};
  if (Chunk == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  SHELL_FILE_HANDLE Old = nullptr;
  if (EFI_ERROR(ShellLibOpenFileByName(FileName, &Old, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    if (!EFI_ERROR(Rename(New, FileName))) {
      *Fate = NEW_FILE::Keep;
      return EFI_SUCCESS;
    }
    return CopyInto(FileName, Attributes, New, Chunk, Fate);
  }
  CHAR16 *Aside = PickSideName(FileName, u"old");
  ShellPoolGuard AsideGuard{Aside};
  if (Aside == nullptr) {
    ShellLibCloseFile(&Old);
    return EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(Rename(Old, Aside))) {
    const EFI_STATUS Status = ShellLibDeleteFile(&Old);
    if (Status != EFI_SUCCESS) {
      return EFI_ERROR(Status) ? Status : EFI_ACCESS_DENIED;
    }
    return CopyInto(FileName, Attributes, New, Chunk, Fate);
  }
  const EFI_STATUS Status = Rename(New, FileName);
  if (EFI_ERROR(Status)) {
    Rename(Old, FileName);
    ShellLibCloseFile(&Old);
    return Status;
  }
  // Should the old version stay behind, it does so under its side name; the new one is in place.
  ShellLibDeleteFile(&Old);
  *Fate = NEW_FILE::Keep;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EditorProbeNewFile(IN CONST CHAR16 *FileName) {
  if (ShellLibFileExists(FileName) != EFI_NOT_FOUND) {
    return EFI_ACCESS_DENIED;
  }
  SHELL_FILE_HANDLE File = nullptr;
  EFI_STATUS Status =
      ShellLibOpenFileByName(FileName, &File, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(File);
  const BOOLEAN Made = Info != nullptr && Info->FileSize == 0;
  ShellFreeIfSet(Info);
  if (!Made) {
    ShellLibCloseFile(&File);
    return EFI_ACCESS_DENIED;
  }
  Status = ShellLibDeleteFile(&File);
  return Status == EFI_WARN_DELETE_FAILURE ? EFI_ACCESS_DENIED : Status;
}

EFI_STATUS EditorReplaceFile(IN CONST CHAR16 *FileName, IN UINT64 Attributes, IN EDITOR_FILE_WRITER Write,
                             IN VOID *Context, OUT EDITOR_REPLACE_STEP *Failed) {
  *Failed = EditorReplaceCreate;
  CHAR16 *NewName = PickSideName(FileName, u"new");
  if (NewName == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  SHELL_FILE_HANDLE New = nullptr;
  EFI_STATUS Status = ShellLibOpenFileByName(
      NewName, &New, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, Attributes);
  PoolFree(NewName);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Failed = EditorReplaceWrite;
  Status = Write(New, Context);
  NEW_FILE Fate = NEW_FILE::Delete;
  if (!EFI_ERROR(Status)) {
    *Failed = EditorReplaceSwap;
    Status = Swap(FileName, Attributes, New, &Fate);
  }
  const EFI_STATUS Closed = Fate == NEW_FILE::Keep ? ShellLibCloseFile(&New) : ShellLibDeleteFile(&New);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *Failed = EditorReplaceDone;
  return Fate == NEW_FILE::Keep ? Closed : EFI_SUCCESS;
}
