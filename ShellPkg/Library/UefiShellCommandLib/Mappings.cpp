// The mapping list: default and consistent names for the firmware's storage devices, rebuilt on request,
// and the search path made from the file systems' names.
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/SortLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/SimpleFileSystem.h>

constinit EFI_LIST_ENTRY gShellMappings = {&gShellMappings, &gShellMappings};
constinit SHELL_MAP_ENTRY *gShellActiveMapping = nullptr;

namespace {

constinit UINTN mFsNameCounter = 0;
constinit UINTN mBlkNameCounter = 0;

constexpr UINTN kDefaultMapNameSize = 100;
constexpr CONST CHAR16 *kSearchDirectories[] = {u"\\efi\\tools\\;", u"\\efi\\boot\\;", u"\\"};

// Appends Name + each search directory of a file system to the volatile variable path.
EFI_STATUS AddToSearchPath(CONST CHAR16 *Name) {
  CHAR16 *Path = nullptr;
  UINTN Size = 0;
  BOOLEAN Complete = TRUE;
  auto Append = [&](CONST CHAR16 *Text) {
    Complete = Complete && ShellStrAppendGrow(&Path, &Size, Text, 0) != nullptr;
  };
  CONST CHAR16 *Old = gShellProtocolInstance->GetEnv(u"path");
  if (Old != nullptr && Old[0] != u'\0') {
    Append(Old);
    Append(u";");
  }
  for (CONST CHAR16 *Directory : kSearchDirectories) {
    Append(Name);
    Append(Directory);
  }
  // A text cut short by a failed append is never stored.
  const EFI_STATUS Status =
      Complete ? gShellProtocolInstance->SetEnv(u"path", Path, TRUE) : EFI_OUT_OF_RESOURCES;
  ShellFreeIfSet(Path);
  return Status;
}

// The device paths of the handles that carry Protocol, sorted by their text; *Count of them, NULL entries
// for handles without a device path sorting first. NULL with *Count 0 when there is no such handle.
EFI_DEVICE_PATH_PROTOCOL **SortedDevicePaths(EFI_GUID *Protocol, UINTN *Count, EFI_STATUS *Status) {
  *Count = 0;
  *Status = EFI_SUCCESS;
  EFI_HANDLE *Handles = HandleParsingHandlesWithProtocol(Protocol);
  if (Handles == nullptr) {
    return nullptr;
  }
  while (Handles[*Count] != nullptr) {
    ++*Count;
  }
  auto **Paths = static_cast<EFI_DEVICE_PATH_PROTOCOL **>(PoolAllocZero(*Count * sizeof(EFI_DEVICE_PATH_PROTOCOL *)));
  if (Paths == nullptr) {
    *Status = EFI_OUT_OF_RESOURCES;
  } else {
    for (UINTN Index = 0; Index < *Count; ++Index) {
      Paths[Index] = GetHandleDevicePath(Handles[Index]);
    }
    QuickSortBuffer(Paths, *Count);
  }
  PoolFree(Handles);
  if (Paths == nullptr) {
    *Count = 0;
  }
  return Paths;
}

// Adds one mapping under a new default name of Type.
EFI_STATUS AddDefaultMapping(SHELL_MAPPING_TYPE Type, EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  CHAR16 *Name = ShellCommandNewDefaultMapName(Type);
  if (Name == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const EFI_STATUS Status = ShellCommandAddMapping(Name, DevicePath, Type == MappingTypeFs);
  PoolFree(Name);
  return Status;
}

// The consistent name of a device, when it has one.
EFI_STATUS AddConsistentMapping(EFI_DEVICE_PATH_PROTOCOL *DevicePath, EFI_DEVICE_PATH_PROTOCOL **Table) {
  CHAR16 *Name = ConsistMappingMakeName(DevicePath, Table);
  if (Name == nullptr) {
    return EFI_SUCCESS;
  }
  const EFI_STATUS Status = ShellCommandAddMapping(Name, DevicePath, FALSE);
  PoolFree(Name);
  return Status;
}

// Each volume's default name, followed by its consistent name; without a hardware table the volumes still
// get their default names.
EFI_STATUS MapFileSystems(EFI_DEVICE_PATH_PROTOCOL **Paths, UINTN Count) {
  EFI_DEVICE_PATH_PROTOCOL **Table = nullptr;
  if (EFI_ERROR(ConsistMappingBuildTable(&Table))) {
    Table = nullptr;
  }
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < Count && !EFI_ERROR(Status); ++Index) {
    // A file system without a device path cannot be reached by a path and gets no name.
    if (Paths[Index] != nullptr) {
      Status = AddDefaultMapping(MappingTypeFs, Paths[Index]);
      if (!EFI_ERROR(Status) && Table != nullptr) {
        Status = AddConsistentMapping(Paths[Index], Table);
      }
    }
  }
  if (Table != nullptr) {
    ConsistMappingFreeTable(Table);
  }
  return Status;
}

// The mapping named by cwd becomes the active one again; a cwd without ':' cannot name one.
EFI_STATUS FindActiveMappingAgain() {
  CONST CHAR16 *Cwd = gShellProtocolInstance->GetEnv(u"cwd");
  if (Cwd == nullptr) {
    return EFI_SUCCESS;
  }
  CHAR16 *MapName = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Cwd), Cwd));
  if (MapName == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16 *Colon = MapName;
  while (*Colon != u'\0' && *Colon != u':') {
    ++Colon;
  }
  if (*Colon == u'\0') {
    PoolFree(MapName);
    return EFI_UNSUPPORTED;
  }
  Colon[1] = u'\0';
  gShellActiveMapping = ShellCommandFindMapping(MapName);
  PoolFree(MapName);
  return EFI_SUCCESS;
}

}  // namespace

CHAR16 *EFIAPI ShellCommandNewDefaultMapName(IN SHELL_MAPPING_TYPE Type) {
  ASSERT(Type < MappingTypeMax);
  CHAR16 *Name = static_cast<CHAR16 *>(PoolAllocZero(kDefaultMapNameSize));
  if (Name == nullptr) {
    return nullptr;
  }
  UINTN &Counter = Type == MappingTypeFs ? mFsNameCounter : mBlkNameCounter;
  UnicodeFormat(Name, kDefaultMapNameSize, Type == MappingTypeFs ? u"FS%d:" : u"BLK%d:", Counter);
  ++Counter;
  return Name;
}

EFI_STATUS EFIAPI ShellCommandAddMapping(IN CONST CHAR16 *Name, IN CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                         IN BOOLEAN AddToPath) {
  SHELL_MAP_ENTRY *Entry = static_cast<SHELL_MAP_ENTRY *>(PoolAllocZero(sizeof(SHELL_MAP_ENTRY)));
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Entry->Flags = 0;
  Entry->MapName = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
  Entry->DevicePath = DuplicateDevicePath(DevicePath);
  if (Entry->MapName == nullptr || Entry->DevicePath == nullptr) {
    ShellFreeIfSet(Entry->MapName);
    ShellFreeIfSet(Entry->DevicePath);
    PoolFree(Entry);
    return EFI_OUT_OF_RESOURCES;
  }
  InsertEntryAtTail(&gShellMappings, &Entry->Link);
  return AddToPath ? AddToSearchPath(Name) : EFI_SUCCESS;
}

SHELL_MAP_ENTRY *EFIAPI ShellCommandFindMapping(IN CONST CHAR16 *MapName) {
  SHELL_MAP_ENTRY *Found = nullptr;
  ShellForEach<SHELL_MAP_ENTRY>(&gShellMappings, [&](SHELL_MAP_ENTRY *Entry) {
    if (Found == nullptr && gShellCollation->StriColl(gShellCollation, Entry->MapName,
                                                      const_cast<CHAR16 *>(MapName)) == 0) {
      Found = Entry;
    }
  });
  return Found;
}

VOID EFIAPI ShellCommandRemoveMapping(IN SHELL_MAP_ENTRY *Entry) {
  if (gShellActiveMapping == Entry) {
    gShellActiveMapping = nullptr;
  }
  RemoveListEntry(&Entry->Link);
  PoolFree(Entry->DevicePath);
  PoolFree(Entry->MapName);
  ShellFreeIfSet(Entry->CurrentDirectoryPath);
  PoolFree(Entry);
}

VOID EFIAPI ShellCommandFreeMappings() {
  while (!IsListEmpty(&gShellMappings)) {
    ShellCommandRemoveMapping(reinterpret_cast<SHELL_MAP_ENTRY *>(GetFirstNode(&gShellMappings)));
  }
}

EFI_STATUS EFIAPI ShellCommandRebuildMappings() {
  mFsNameCounter = 0;
  mBlkNameCounter = 0;
  gShellProtocolInstance->SetEnv(u"path", u"", TRUE);
  const BOOLEAN HadActiveMapping = gShellActiveMapping != nullptr;
  ShellCommandFreeMappings();

  UINTN FileSystems = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_DEVICE_PATH_PROTOCOL **Paths = SortedDevicePaths(&gEfiSimpleFileSystemProtocolGuid, &FileSystems, &Status);
  if (Paths != nullptr) {
    Status = MapFileSystems(Paths, FileSystems);
    PoolFree(Paths);
    if (!EFI_ERROR(Status) && HadActiveMapping) {
      Status = FindActiveMappingAgain();
    }
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }

  UINTN BlockDevices = 0;
  Paths = SortedDevicePaths(&gEfiBlockIoProtocolGuid, &BlockDevices, &Status);
  if (Paths == nullptr) {
    return EFI_ERROR(Status) ? Status : FileSystems == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
  }
  for (UINTN Index = 0; Index < BlockDevices && !EFI_ERROR(Status); ++Index) {
    if (Paths[Index] != nullptr) {
      Status = AddDefaultMapping(MappingTypeBlk, Paths[Index]);
    }
  }
  PoolFree(Paths);
  return Status;
}
