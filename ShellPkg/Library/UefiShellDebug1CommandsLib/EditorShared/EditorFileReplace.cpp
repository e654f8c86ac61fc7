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

// The new file, written and still open, takes FileName; the old one (if any) goes only once it has.
EFI_STATUS Swap(IN CONST CHAR16 *FileName, IN SHELL_FILE_HANDLE New) {
  SHELL_FILE_HANDLE Old = nullptr;
  if (EFI_ERROR(ShellLibOpenFileByName(FileName, &Old, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0))) {
    return Rename(New, FileName);
  }
  CHAR16 *Aside = PickSideName(FileName, u"old");
  ShellPoolGuard AsideGuard{Aside};
  EFI_STATUS Status = Aside == nullptr ? EFI_OUT_OF_RESOURCES : Rename(Old, Aside);
  if (EFI_ERROR(Status)) {
    ShellLibCloseFile(&Old);
    return Status;
  }
  Status = Rename(New, FileName);
  if (EFI_ERROR(Status)) {
    Rename(Old, FileName);
    ShellLibCloseFile(&Old);
    return Status;
  }
  // Should the old version stay behind, it does so under its side name; the new one is in place.
  ShellLibDeleteFile(&Old);
  return EFI_SUCCESS;
}

}  // namespace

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
  if (!EFI_ERROR(Status)) {
    *Failed = EditorReplaceSwap;
    Status = Swap(FileName, New);
  }
  if (EFI_ERROR(Status)) {
    ShellLibDeleteFile(&New);
    return Status;
  }
  *Failed = EditorReplaceDone;
  return ShellLibCloseFile(&New);
}
