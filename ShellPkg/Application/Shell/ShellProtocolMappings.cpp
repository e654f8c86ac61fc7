// Map names, device paths and shell file paths translated into one another, the current directory kept per
// mapping, and volume roots opened. Strings this file hands out as CONST belong to the shell until the command
// line ends.
#include "ShellProtocolMappings.h"

#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellLib.h>
#include <Library/SortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/SimpleFileSystem.h>

#include "Shell.h"
#include "ShellAliases.h"
#include "ShellEnvVar.h"

namespace {

// The first ':' of Text, or NULL.
CONST CHAR16 *FirstColon(CONST CHAR16 *Text) {
  for (; *Text != u'\0'; ++Text) {
    if (*Text == u':') {
      return Text;
    }
  }
  return nullptr;
}

// A pool copy of the Length first characters of Text.
CHAR16 *CopyPrefix(CONST CHAR16 *Text, UINTN Length) {
  CHAR16 *Copy = static_cast<CHAR16 *>(PoolAllocZero((Length + 1) * sizeof(CHAR16)));
  if (Copy != nullptr) {
    CopyMem(Copy, Text, Length * sizeof(CHAR16));
  }
  return Copy;
}

// The handle nearest to Path that carries Protocol; *Rest (when given) gets the part of Path behind it. A
// malformed path reaches no handle.
EFI_HANDLE LocateOnPath(EFI_GUID *Protocol, CONST EFI_DEVICE_PATH_PROTOCOL *Path,
                        CONST EFI_DEVICE_PATH_PROTOCOL **Rest = nullptr) {
  auto *Walker = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
  EFI_HANDLE Handle = nullptr;
  if (GetDevicePathSize(Path) == 0 || EFI_ERROR(gBS->LocateDevicePath(Protocol, &Walker, &Handle))) {
    return nullptr;
  }
  if (Rest != nullptr) {
    *Rest = Walker;
  }
  return Handle;
}

// The text of a file-path node in an aligned, terminated copy: the node's bytes need not be either.
CHAR16 *FileNodeText(CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  const UINTN Bytes = DevicePathNodeSize(Node) - SIZE_OF_FILEPATH_DEVICE_PATH;
  CHAR16 *Text = static_cast<CHAR16 *>(PoolAllocZero(Bytes + 2 * sizeof(CHAR16)));
  if (Text != nullptr) {
    CopyMem(Text, reinterpret_cast<CONST UINT8 *>(Node) + SIZE_OF_FILEPATH_DEVICE_PATH, Bytes);
  }
  return Text;
}

// MapName followed by the texts of the file-path nodes from Node on, one '\' between them; NULL when another
// kind of node follows or memory runs out.
CHAR16 *JoinFileNodes(CONST CHAR16 *MapName, CONST EFI_DEVICE_PATH_PROTOCOL *Node) {
  ShellGrowingText Result;
  Result.Append(MapName);
  for (; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    if (DevicePathType(Node) != MEDIA_DEVICE_PATH || DevicePathSubType(Node) != MEDIA_FILEPATH_DP) {
      Result.Complete = FALSE;
      break;
    }
    CHAR16 *Text = FileNodeText(Node);
    if (Text == nullptr) {
      Result.Complete = FALSE;
      break;
    }
    const UINTN Length = Result.Text == nullptr ? 0 : StrLen(Result.Text);
    if ((Length == 0 || Result.Text[Length - 1] != u'\\') && Text[0] != u'\\') {
      Result.Append(u"\\");
    }
    Result.Append(Text);
    PoolFree(Text);
  }
  return Result.Take();
}

// An absolute shell path (one with a map name) as the volume's device path and one file-path node.
EFI_DEVICE_PATH_PROTOCOL *AbsolutePathToDevicePath(CONST CHAR16 *Path) {
  CONST CHAR16 *Colon = FirstColon(Path);
  if (Colon == nullptr) {
    return nullptr;
  }
  CHAR16 *MapName = CopyPrefix(Path, UINTN(Colon - Path) + 1);
  if (MapName == nullptr) {
    return nullptr;
  }
  CONST EFI_DEVICE_PATH_PROTOCOL *Mapped = ShellGetDevicePathFromMap(MapName);
  PoolFree(MapName);
  EFI_DEVICE_PATH_PROTOCOL *Copy = DuplicateDevicePath(Mapped);
  EFI_HANDLE Volume = LocateOnPath(&gEfiSimpleFileSystemProtocolGuid, Copy);
  ShellFreeIfSet(Copy);
  // Everything after the map name is the file's path on the volume: fs0:\ is the root, fs0:x the file x.
  return Volume == nullptr ? nullptr : BuildFileDevicePath(Volume, Colon + 1);
}

// What SetCurDir is about to store: the mapping, and its new directory unless Keep says it stays.
struct CurrentDirectoryChange {
  SHELL_MAP_ENTRY *Mapping = nullptr;
  BOOLEAN Keep = FALSE;
  CHAR16 *NewPath = nullptr;  // pool; empty text for the root
};

// Prefix followed by Directory, without a trailing '\' (so the root is empty text), in pool.
CHAR16 *DirectoryText(CONST CHAR16 *Prefix, CONST CHAR16 *Directory) {
  ShellGrowingText Result;
  Result.Append(Prefix);
  Result.Append(Directory);
  if (Result.Complete && Result.Text == nullptr) {
    Result.Text = static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
    Result.Complete = Result.Text != nullptr;
  }
  CHAR16 *Text = Result.Take();
  if (Text != nullptr) {
    const UINTN Length = StrLen(Text);
    if (Length > 0 && Text[Length - 1] == u'\\') {
      Text[Length - 1] = u'\0';
    }
  }
  return Text;
}

EFI_STATUS PlanChange(CONST CHAR16 *FileSystem, CONST CHAR16 *DirectoryName, CurrentDirectoryChange &Change) {
  CONST CHAR16 *Colon = FirstColon(DirectoryName);
  if (FileSystem != nullptr) {
    if (Colon != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    Change.Mapping = ShellCommandFindMapping(FileSystem);
    if (Change.Mapping == nullptr) {
      return EFI_INVALID_PARAMETER;
    }
    // The directory is taken from the root; one '\' joins them.
    Change.NewPath = DirectoryText(DirectoryName[0] == u'\\' ? u"" : u"\\", DirectoryName);
    return Change.NewPath == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
  }
  CONST CHAR16 *Directory = DirectoryName;
  if (Colon != nullptr) {
    CHAR16 *MapName = CopyPrefix(DirectoryName, UINTN(Colon - DirectoryName) + 1);
    if (MapName == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    Change.Mapping = ShellCommandFindMapping(MapName);
    PoolFree(MapName);
    Directory = Colon + 1;
  } else {
    Change.Mapping = gShellActiveMapping;
  }
  if (Change.Mapping == nullptr) {
    return EFI_NOT_FOUND;
  }
  // A bare drive such as fs1: keeps that drive's own current directory.
  Change.Keep = Colon != nullptr && Directory[0] == u'\0';
  if (!Change.Keep) {
    Change.NewPath = DirectoryText(u"", Directory);
    if (Change.NewPath == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

CONST EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromMap(IN CONST CHAR16 *Mapping) {
  if (Mapping == nullptr) {
    return nullptr;
  }
  const UINTN Length = StrLen(Mapping);
  CHAR16 *Name = CopyPrefix(Mapping, Length + 1);
  if (Name == nullptr) {
    return nullptr;
  }
  if (Length == 0 || Name[Length - 1] != u':') {
    Name[Length] = u':';
  }
  SHELL_MAP_ENTRY *Entry = ShellCommandFindMapping(Name);
  PoolFree(Name);
  return Entry == nullptr ? nullptr : Entry->DevicePath;
}

CONST CHAR16 *EFIAPI ShellGetMapFromDevicePath(IN OUT EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  if (DevicePath == nullptr || *DevicePath == nullptr || GetDevicePathSize(*DevicePath) == 0) {
    return nullptr;
  }
  ShellGrowingText Names;
  ShellForEach<SHELL_MAP_ENTRY>(&gShellMappings, [&](SHELL_MAP_ENTRY *Entry) {
    if (DevicePathTextCompare(&Entry->DevicePath, DevicePath) == 0) {
      if (Names.Text != nullptr) {
        Names.Append(u";");
      }
      Names.Append(Entry->MapName);
    }
  });
  CHAR16 *Joined = Names.Take();
  if (Joined == nullptr) {
    return nullptr;
  }
  while (!IsEndTypeDevicePathNode(*DevicePath)) {
    *DevicePath = DevicePathNextNode(*DevicePath);
  }
  DevicePathSetEnd(*DevicePath);
  return ShellHandOut(Joined);
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI ShellGetDevicePathFromFilePath(IN CONST CHAR16 *Path) {
  if (Path == nullptr) {
    return nullptr;
  }
  if (FirstColon(Path) != nullptr) {
    return AbsolutePathToDevicePath(Path);
  }
  // A relative path is taken from the current directory; one beginning with '\' from its drive's root.
  CONST CHAR16 *Cwd = ShellGetCurDir(nullptr);
  if (Cwd == nullptr) {
    return nullptr;
  }
  const UINTN Size = StrSize(Cwd) + StrSize(Path);
  CHAR16 *Full = static_cast<CHAR16 *>(PoolAllocZero(Size));
  if (Full == nullptr) {
    return nullptr;
  }
  StrCopyS(Full, Size / sizeof(CHAR16), Cwd);
  StrAppendS(Full, Size / sizeof(CHAR16), u"\\");
  if (Path[0] == u'\\') {
    ++Path;
    while (ShellPathDropLastItem(Full)) {
    }
  }
  StrAppendS(Full, Size / sizeof(CHAR16), Path);
  EFI_DEVICE_PATH_PROTOCOL *Result = AbsolutePathToDevicePath(Full);
  PoolFree(Full);
  return Result;
}

BOOLEAN ShellPathNamesKnownMapping(IN CONST CHAR16 *Path) {
  CONST CHAR16 *Colon = Path != nullptr ? FirstColon(Path) : nullptr;
  if (Colon == nullptr) {
    Path = ShellGetCurDir(nullptr);
    Colon = Path != nullptr ? FirstColon(Path) : nullptr;
  }
  if (Colon == nullptr) {
    return FALSE;
  }
  const UINTN Length = UINTN(Colon - Path) + 1;  // the name with its ':'
  auto Folded = [](CHAR16 C) { return C >= u'a' && C <= u'z' ? CHAR16(C - u'a' + u'A') : C; };
  BOOLEAN Known = FALSE;
  ShellForEach<SHELL_MAP_ENTRY>(&gShellMappings, [&](SHELL_MAP_ENTRY *Entry) {
    UINTN Index = 0;
    while (!Known && Index < Length && Entry->MapName[Index] != u'\0' &&
           Folded(Entry->MapName[Index]) == Folded(Path[Index])) {
      ++Index;
    }
    Known = Known || (Index == Length && Entry->MapName[Index] == u'\0' &&
                      LocateOnPath(&gEfiSimpleFileSystemProtocolGuid, Entry->DevicePath) != nullptr);
  });
  return Known;
}

CHAR16 *EFIAPI ShellGetFilePathFromDevicePath(IN CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  CONST EFI_DEVICE_PATH_PROTOCOL *FileNodes = nullptr;
  EFI_HANDLE Volume = LocateOnPath(&gEfiSimpleFileSystemProtocolGuid, Path, &FileNodes);
  if (Volume == nullptr) {
    return nullptr;
  }
  SHELL_MAP_ENTRY *Found = nullptr;
  ShellForEach<SHELL_MAP_ENTRY>(&gShellMappings, [&](SHELL_MAP_ENTRY *Entry) {
    if (Found == nullptr && LocateOnPath(&gEfiSimpleFileSystemProtocolGuid, Entry->DevicePath) == Volume) {
      Found = Entry;
    }
  });
  return Found == nullptr ? nullptr : JoinFileNodes(Found->MapName, FileNodes);
}

EFI_STATUS EFIAPI ShellSetMap(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath OPTIONAL, IN CONST CHAR16 *Mapping) {
  if (Mapping == nullptr || Mapping[0] == u'\0' || Mapping[StrLen(Mapping) - 1] != u':') {
    return EFI_INVALID_PARAMETER;
  }
  if (DevicePath != nullptr && LocateOnPath(&gEfiSimpleFileSystemProtocolGuid, DevicePath) == nullptr &&
      LocateOnPath(&gEfiBlockIoProtocolGuid, DevicePath) == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SHELL_MAP_ENTRY *Old = ShellCommandFindMapping(Mapping);
  if (Old != nullptr) {
    ShellCommandRemoveMapping(Old);
  }
  if (DevicePath == nullptr) {
    return Old == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
  }
  return ShellCommandAddMapping(Mapping, DevicePath, FALSE);
}

CONST CHAR16 *ShellCurDirInPlace() {
  SHELL_ENV_ENTRY *Entry = IsListEmpty(&gShellMappings) ? nullptr : ShellEnvListFind(u"cwd");
  return Entry == nullptr ? nullptr : Entry->Value;
}

CONST CHAR16 *EFIAPI ShellGetCurDir(IN CONST CHAR16 *FileSystemMapping OPTIONAL) {
  if (IsListEmpty(&gShellMappings)) {
    return nullptr;
  }
  if (FileSystemMapping == nullptr) {
    return mShellProtocol.GetEnv(u"cwd");
  }
  SHELL_MAP_ENTRY *Entry = ShellCommandFindMapping(FileSystemMapping);
  if (Entry == nullptr) {
    return nullptr;
  }
  return ShellHandOut(
      DirectoryText(Entry->MapName, Entry->CurrentDirectoryPath == nullptr ? u"" : Entry->CurrentDirectoryPath));
}

EFI_STATUS EFIAPI ShellSetCurDir(IN CONST CHAR16 *FileSystem OPTIONAL, IN CONST CHAR16 *Dir) {
  if (Dir == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (IsListEmpty(&gShellMappings)) {
    return EFI_NOT_FOUND;
  }
  CHAR16 *DirectoryName = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Dir), Dir));
  if (DirectoryName == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  ShellPathCleanUp(DirectoryName);
  // Nothing changes until the new directory is ready, so a failure leaves the old one in place.
  CurrentDirectoryChange Change;
  EFI_STATUS Status = PlanChange(FileSystem, DirectoryName, Change);
  PoolFree(DirectoryName);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SHELL_MAP_ENTRY *Mapping = Change.Mapping;
  if (FileSystem == nullptr) {
    gShellActiveMapping = Mapping;
  }
  if (!Change.Keep) {
    ShellFreeIfSet(Mapping->CurrentDirectoryPath);
    Mapping->CurrentDirectoryPath = Change.NewPath;
  }
  if (Mapping != gShellActiveMapping) {
    return EFI_SUCCESS;
  }
  CHAR16 *Cwd =
      DirectoryText(Mapping->MapName, Mapping->CurrentDirectoryPath == nullptr ? u"" : Mapping->CurrentDirectoryPath);
  Status = Cwd == nullptr ? EFI_OUT_OF_RESOURCES : ShellEnvSetVariable(u"cwd", Cwd, TRUE);
  ShellFreeIfSet(Cwd);
  return Status;
}

EFI_STATUS EFIAPI ShellOpenRoot(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath, OUT SHELL_FILE_HANDLE *FileHandle) {
  if (FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Volume = LocateOnPath(&gEfiSimpleFileSystemProtocolGuid, DevicePath);
  return Volume == nullptr ? EFI_NOT_FOUND : ShellOpenRootByHandle(Volume, FileHandle);
}

EFI_STATUS EFIAPI ShellOpenRootByHandle(IN EFI_HANDLE DeviceHandle, OUT SHELL_FILE_HANDLE *FileHandle) {
  if (FileHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(DeviceHandle, &gEfiSimpleFileSystemProtocolGuid,
                                  reinterpret_cast<VOID **>(&FileSystem), gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      EFI_ERROR(gBS->OpenProtocol(DeviceHandle, &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&DevicePath),
                                  gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL *Root = nullptr;
  const EFI_STATUS Status = FileSystem->OpenVolume(FileSystem, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  CONST CHAR16 *MapNames = ShellGetMapFromDevicePath(&DevicePath);
  if (MapNames != nullptr && OpenFileTableAdd(Root, MapNames) == nullptr) {
    Root->Close(Root);
    return EFI_OUT_OF_RESOURCES;
  }
  *FileHandle = Root;
  return EFI_SUCCESS;
}
