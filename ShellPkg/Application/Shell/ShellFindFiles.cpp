// The shell protocol's members that build file lists: a directory's entries, and the files a wildcard
// pattern matches one path element at a time.
#include <Internal/ShellFileHandle.h>
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/FileHandleLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>

#include "Shell.h"
#include "ShellProtocolMappings.h"
#include "ShellProtocolFiles.h"

namespace {

// A directory entry as the file system wrote it must fit the walk's buffer and end its name inside it.
BOOLEAN EntryIsWhole(CONST EFI_FILE_INFO *Info) {
  if (Info->Size <= SIZE_OF_EFI_FILE_INFO || Info->Size > FIND_DIR_ENTRY_BUFFER_SIZE) {
    return FALSE;
  }
  const UINTN NameRoom = (UINTN(Info->Size) - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16);
  return StrnLenS(Info->FileName, NameRoom) < NameRoom;
}

// The name of the directory that Directory is open on, from the root down, ending in '\' (the root is "\"),
// found by walking ".." upward.
EFI_STATUS DirectoryName(EFI_FILE_PROTOCOL *Directory, CHAR16 **Name) {
  *Name = nullptr;
  UINTN NameSize = 0;
  EFI_FILE_PROTOCOL *Walker = nullptr;
  EFI_STATUS Status = Directory->Open(Directory, &Walker, const_cast<CHAR16 *>(u"."), EFI_FILE_MODE_READ, 0);
  if (Status == EFI_NOT_FOUND) {
    Walker = nullptr;
    Status = EFI_SUCCESS;
  }
  while (!EFI_ERROR(Status) && Walker != nullptr) {
    EFI_FILE_INFO *Info = GetFileHandleInfo(Walker);
    if (Info == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    if (Info->FileName[0] == u'\0') {
      PoolFree(Info);
      break;
    }
    const bool Grown = (*Name != nullptr || PrependStringGrow(Name, &NameSize, u"\\") != nullptr) &&
                       PrependStringGrow(Name, &NameSize, Info->FileName) != nullptr &&
                       PrependStringGrow(Name, &NameSize, u"\\") != nullptr;
    PoolFree(Info);
    if (!Grown) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    EFI_FILE_PROTOCOL *Parent = nullptr;
    Status = Walker->Open(Walker, &Parent, const_cast<CHAR16 *>(u".."), EFI_FILE_MODE_READ, 0);
    Walker->Close(Walker);
    Walker = EFI_ERROR(Status) ? nullptr : Parent;
  }
  if (Walker != nullptr) {
    Walker->Close(Walker);
  }
  if (!EFI_ERROR(Status) && *Name == nullptr) {
    *Name = ShellCopyText(u"\\");
    Status = *Name == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  if (EFI_ERROR(Status)) {
    ShellFreeIfSet(*Name);
    *Name = nullptr;
    return Status;
  }
  const UINTN Length = StrLen(*Name);
  if (Length > 1 && (*Name)[Length - 1] == u'\\' && IsDirectoryHandle(Directory) != EFI_SUCCESS) {
    (*Name)[Length - 1] = u'\0';
  }
  return EFI_SUCCESS;
}

// The entries of a root opened with OpenRoot are named after the volume's first map name.
CHAR16 *BasePathOf(SHELL_FILE_HANDLE Directory, CONST CHAR16 *Name) {
  CONST CHAR16 *MapNames = OpenFileTableGetPath(Directory);
  UINTN MapLength = 0;
  while (MapNames != nullptr && MapNames[MapLength] != u'\0' && MapNames[MapLength] != u';') {
    ++MapLength;
  }
  const UINTN Size = (MapLength + StrLen(Name) + 1) * sizeof(CHAR16);
  CHAR16 *BasePath = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (BasePath != nullptr) {
    if (MapLength != 0) {
      StrnCopyS(BasePath, Size / sizeof(CHAR16), MapNames, MapLength);
    }
    StrAppendS(BasePath, Size / sizeof(CHAR16), Name);
  }
  return BasePath;
}

EFI_STATUS ListEntries(EFI_FILE_PROTOCOL *Directory, CONST CHAR16 *BasePath, EFI_SHELL_FILE_INFO **FileList) {
  EFI_FILE_INFO *Entry = nullptr;
  EFI_STATUS Status = FindFirstDirEntry(Directory, &Entry);
  BOOLEAN NoFile = FALSE;
  while (!EFI_ERROR(Status)) {
    if (!EntryIsWhole(Entry)) {
      Status = EFI_VOLUME_CORRUPTED;
      break;
    }
    if (!ShellFileListAppend(FileList, NewShellFileInfo(BasePath, Entry->FileName, nullptr, Entry))) {
      Status = EFI_OUT_OF_RESOURCES;
      break;
    }
    Status = FindNextDirEntry(Directory, Entry, &NoFile);
    if (NoFile) {
      return Status;
    }
  }
  // FindNextDirEntry frees the buffer only once no entry is left; on every other way out it is still ours.
  ShellFreeIfSet(Entry);
  return Status;
}

// A full name without a map name (a handle opened by name has no open-file record) gets the one typed.
EFI_STATUS PutMapNameFirst(EFI_SHELL_FILE_INFO *Entry, CONST CHAR16 *MapName) {
  if (Entry->FullName == nullptr || StrStr(Entry->FullName, u":") != nullptr) {
    return EFI_SUCCESS;
  }
  const UINTN Size = StrSize(Entry->FullName) + StrSize(MapName);
  CHAR16 *FullName = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (FullName == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  StrCopyS(FullName, Size / sizeof(CHAR16), MapName);
  StrAppendS(FullName, Size / sizeof(CHAR16), Entry->FullName);
  PoolFree(const_cast<CHAR16 *>(Entry->FullName));
  Entry->FullName = FullName;
  return EFI_SUCCESS;
}

BOOLEAN IsDirectoryEntry(CONST EFI_SHELL_FILE_INFO *Entry) {
  return Entry->Info != nullptr && (Entry->Info->Attribute & EFI_FILE_DIRECTORY) != 0;
}

EFI_STATUS SearchFilePattern(CONST CHAR16 *Pattern, EFI_UNICODE_COLLATION_PROTOCOL *Collation,
                             SHELL_FILE_HANDLE FileHandle, EFI_SHELL_FILE_INFO **FileList,
                             EFI_SHELL_FILE_INFO *ParentNode, CONST CHAR16 *MapName);

// One matching entry of the directory: a file (or the last element) joins the list; a directory with more
// elements to match is searched in turn. A directory with nothing matching below it is no failure.
EFI_STATUS TakeMatch(EFI_SHELL_FILE_INFO *Entry, CONST CHAR16 *Next, BOOLEAN Directory,
                     EFI_UNICODE_COLLATION_PROTOCOL *Collation, EFI_SHELL_FILE_INFO **FileList, CONST CHAR16 *MapName) {
  if (!Directory || Entry->FullName == nullptr || Entry->FileName == nullptr) {
    return ShellFileListAppend(FileList, CopyShellFileInfo(Entry, FALSE)) ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  if (StrCompare(Entry->FileName, u".") == 0 || StrCompare(Entry->FileName, u"..") == 0 || !IsDirectoryEntry(Entry)) {
    return EFI_SUCCESS;
  }
  Entry->Status = ShellOpenFileByName(Entry->FullName, &Entry->Handle, EFI_FILE_MODE_READ);
  if (EFI_ERROR(Entry->Status)) {
    return Entry->Status;
  }
  EFI_STATUS Status = SearchFilePattern(Next, Collation, Entry->Handle, FileList, Entry, MapName);
  ShellCloseFile(Entry->Handle);
  Entry->Handle = nullptr;
  return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}

EFI_STATUS SearchDirectory(CHAR16 *Element, CONST CHAR16 *Next, EFI_UNICODE_COLLATION_PROTOCOL *Collation,
                           SHELL_FILE_HANDLE FileHandle, EFI_SHELL_FILE_INFO **FileList, CONST CHAR16 *MapName) {
  EFI_SHELL_FILE_INFO *Entries = nullptr;
  EFI_STATUS Status = ShellFindFilesInDir(FileHandle, &Entries);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const BOOLEAN Directory = StrStr(Next, u"\\") != nullptr;
  EFI_LIST_ENTRY *Head = &Entries->Link;
  for (EFI_LIST_ENTRY *Link = GetFirstNode(Head); Link != Head && !EFI_ERROR(Status); Link = GetNextNode(Head, Link)) {
    auto *Entry = reinterpret_cast<EFI_SHELL_FILE_INFO *>(Link);
    if (Entry->FileName == nullptr ||
        !Collation->MetaiMatch(Collation, const_cast<CHAR16 *>(Entry->FileName), Element)) {
      continue;
    }
    Status = PutMapNameFirst(Entry, MapName);
    if (!EFI_ERROR(Status)) {
      Status = TakeMatch(Entry, Next, Directory, Collation, FileList, MapName);
    }
  }
  const EFI_STATUS FreeStatus = ShellFreeFileList(&Entries);
  return EFI_ERROR(Status) ? Status : FreeStatus;
}

// The object reached so far (a pattern such as fs0:\ or one ending in '\') is itself the answer.
EFI_STATUS TakeReached(SHELL_FILE_HANDLE FileHandle, EFI_SHELL_FILE_INFO **FileList, EFI_SHELL_FILE_INFO *ParentNode,
                       CONST CHAR16 *MapName) {
  EFI_SHELL_FILE_INFO *Reached = nullptr;
  if (ParentNode != nullptr) {
    Reached = CopyShellFileInfo(ParentNode, TRUE);
  } else {
    EFI_FILE_INFO *Info = GetFileHandleInfo(ShellAsFile(FileHandle));
    Reached = NewShellFileInfo(MapName, u"\\", FileHandle, Info);
    ShellFreeIfSet(Info);
  }
  if (Reached != nullptr) {
    Reached->Handle = nullptr;
  }
  return ShellFileListAppend(FileList, Reached) ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS SearchFilePattern(CONST CHAR16 *Pattern, EFI_UNICODE_COLLATION_PROTOCOL *Collation,
                             SHELL_FILE_HANDLE FileHandle, EFI_SHELL_FILE_INFO **FileList,
                             EFI_SHELL_FILE_INFO *ParentNode, CONST CHAR16 *MapName) {
  if (*Pattern == u'\\') {
    ++Pattern;
  }
  CONST CHAR16 *Next = Pattern;
  while (*Next != u'\0' && *Next != u'\\') {
    ++Next;
  }
  const UINTN ElementLength = UINTN(Next - Pattern);
  CHAR16 *Element = static_cast<CHAR16 *>(PoolAllocZero((ElementLength + 1) * sizeof(CHAR16)));
  if (Element == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Element, Pattern, ElementLength * sizeof(CHAR16));
  EFI_STATUS Status = ElementLength == 0 && *Next == u'\0'
                          ? TakeReached(FileHandle, FileList, ParentNode, MapName)
                          : SearchDirectory(Element, Next, Collation, FileHandle, FileList, MapName);
  PoolFree(Element);
  // A failure on the way stays one: it must not read as a name that does not exist.
  if (!EFI_ERROR(Status) && ShellFileListEmpty(*FileList)) {
    Status = EFI_NOT_FOUND;
  }
  return Status;
}

// The current directory Current followed by Path, or Path from the current drive's root when it begins with '\'.
CHAR16 *RelativeToCurrent(CONST CHAR16 *Current, CONST CHAR16 *Path) {
  const UINTN Size = StrSize(Current) + StrSize(Path) + sizeof(CHAR16);
  CHAR16 *Text = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (Text == nullptr) {
    return nullptr;
  }
  StrCopyS(Text, Size / sizeof(CHAR16), Current);
  StrAppendS(Text, Size / sizeof(CHAR16), u"\\");
  if (*Path == u'\\') {
    ++Path;
    while (ShellPathDropLastItem(Text)) {
    }
  }
  StrAppendS(Text, Size / sizeof(CHAR16), Path);
  return Text;
}

}  // namespace

EFI_STATUS EFIAPI ShellFindFilesInDir(IN SHELL_FILE_HANDLE FileDirHandle, OUT EFI_SHELL_FILE_INFO **FileList) {
  if (FileDirHandle == nullptr || FileList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *FileList = nullptr;
  CHAR16 *Name = nullptr;
  EFI_STATUS Status = DirectoryName(ShellAsFile(FileDirHandle), &Name);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CHAR16 *BasePath = BasePathOf(FileDirHandle, Name);
  PoolFree(Name);
  if (BasePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = ListEntries(ShellAsFile(FileDirHandle), BasePath, FileList);
  PoolFree(BasePath);
  if (EFI_ERROR(Status) && *FileList != nullptr) {
    ShellFreeFileList(FileList);
  }
  return Status;
}

EFI_STATUS EFIAPI ShellFindFiles(IN CONST CHAR16 *FilePattern, OUT EFI_SHELL_FILE_INFO **FileList) {
  if (FilePattern == nullptr || FileList == nullptr || StrStr(FilePattern, u":") == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *PatternCopy = ShellCopyText(FilePattern);
  if (PatternCopy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellPoolGuard PatternGuard{ShellPathCleanUp(PatternCopy)};
  CONST CHAR16 *AfterColon = StrStr(PatternCopy, u":") + 1;
  const UINTN MapLength = UINTN(AfterColon - PatternCopy);
  CHAR16 *MapName = static_cast<CHAR16 *>(PoolAllocZero((MapLength + 1) * sizeof(CHAR16)));
  if (MapName == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellPoolGuard MapGuard{MapName};
  CopyMem(MapName, PatternCopy, MapLength * sizeof(CHAR16));
  EFI_DEVICE_PATH_PROTOCOL *RootPath = ShellGetDevicePathFromFilePath(PatternCopy);
  if (RootPath == nullptr) {
    // A volume the shell has mapped always has a device path: the pool ran out on the way.
    return ShellPathNamesKnownMapping(PatternCopy) ? EFI_OUT_OF_RESOURCES : EFI_INVALID_PARAMETER;
  }
  ShellPoolGuard PathGuard{RootPath};
  if (gShellCollation == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SHELL_FILE_HANDLE Root = nullptr;
  EFI_STATUS Status = ShellOpenRoot(RootPath, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = SearchFilePattern(AfterColon, gShellCollation, Root, FileList, nullptr, MapName);
  ShellCloseFile(Root);
  return Status;
}

EFI_STATUS EFIAPI ShellOpenFileList(IN CHAR16 *Path, IN UINT64 OpenMode, IN OUT EFI_SHELL_FILE_INFO **FileList) {
  if (Path == nullptr || FileList == nullptr || *FileList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *Cleaned = ShellCopyText(Path);
  if (Cleaned == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellPoolGuard CleanedGuard{ShellPathCleanUp(Cleaned)};
  CONST CHAR16 *Relative = StrnCompare(Cleaned, u".\\", 2) == 0 ? Cleaned + 2 : Cleaned;
  const BOOLEAN Mapped = StrStr(Relative, u":") != nullptr;
  CONST CHAR16 *Current = ShellCurDirInPlace();
  if (!Mapped && Current == nullptr) {
    return EFI_NOT_FOUND;  // a relative name with no current directory names nothing
  }
  CHAR16 *Working = Mapped ? ShellCopyText(Relative) : RelativeToCurrent(Current, Relative);
  if (Working == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellPathCleanUp(Working);
  EFI_STATUS Status = ShellFindFiles(Working, FileList);
  PoolFree(Working);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Tried = FALSE;
  ShellForEach<EFI_SHELL_FILE_INFO>(&(*FileList)->Link, [&](EFI_SHELL_FILE_INFO *Entry) {
    if (Entry->Status == EFI_SUCCESS && Entry->Handle == nullptr) {
      Entry->Status = ShellOpenFileByName(Entry->FullName, &Entry->Handle, OpenMode);
      Tried = TRUE;
    }
  });
  return Tried ? EFI_SUCCESS : EFI_NOT_FOUND;
}
