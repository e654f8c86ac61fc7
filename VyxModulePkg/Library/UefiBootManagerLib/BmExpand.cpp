// Turning a load option's short-form path into full paths, one after another, so that booting can try each.
#include "BmInternal.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadFile.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>
#include <Protocol/UsbIo.h>

namespace {

// Two steps are needed because ## does not expand its operand. VYX_WIDE expands the file name
// macro first; pasting directly would give uVYX_REMOVABLE_MEDIA_FILE.
#define VYX_WIDE_TEXT(Text) u##Text
#define VYX_WIDE(Text) VYX_WIDE_TEXT(Text)
constexpr CHAR16 RemovableMediaFile[] = VYX_WIDE(VYX_REMOVABLE_MEDIA_FILE);

// True when the path names a device carrying the protocol and ends there, with no file or
// partition node after it.
bool HasNothingLeft(EFI_GUID *Protocol, EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  return LocatePathHandle(Protocol, FilePath, &Remaining) != nullptr && IsDevicePathEnd(Remaining);
}

bool IsRemovable(EFI_HANDLE Handle) {
  auto *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(ProtocolOf(Handle, &gEfiBlockIoProtocolGuid));
  return BlockIo != nullptr && BlockIo->Media->RemovableMedia;
}

// A file path alone: the volumes that hold it, fixed disks first, then removable media, then volumes that
// are no block device.
EFI_DEVICE_PATH_PROTOCOL *ExpandFilePath(EFI_DEVICE_PATH_PROTOCOL *FilePath, EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  // File systems appear as handles once their drivers are connected, so this has to come before
  // the list is taken.
  ConnectEverything();
  HandleList Volumes(&gEfiSimpleFileSystemProtocolGuid);
  NextCandidate Next(FullPath);
  // Each pass goes through all volumes but offers those of its own class. A partition on a fixed
  // disk has PassOfHandle 0, a USB stick that reports removable media 1, a volume without block
  // I/O 2. Successive calls walk on from FullPath, so the order should stay the same from call to
  // call.
  for (int Pass = 0; Pass < 3; ++Pass) {
    for (EFI_HANDLE Handle : Volumes) {
      const bool Block = ProtocolOf(Handle, &gEfiBlockIoProtocolGuid) != nullptr;
      const int PassOfHandle = !Block ? 2 : IsRemovable(Handle) ? 1 : 0;
      if (PassOfHandle == Pass && Next.Offer(AppendDevicePath(GetHandleDevicePath(Handle), FilePath))) {
        return Next.Result();
      }
    }
  }
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *ExpandUri(EFI_DEVICE_PATH_PROTOCOL *FilePath, EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  ConnectEverything();
  HandleList Loaders(&gEfiLoadFileProtocolGuid);
  NextCandidate Next(FullPath);
  for (EFI_HANDLE Handle : Loaders) {
    EFI_DEVICE_PATH_PROTOCOL *Candidate = ExpandThroughLoadFile(Handle, FilePath);
    if (Candidate == nullptr) {
      continue;
    }
    // Fetched before Offer, since the candidate is not touched again after it has been handed
    // over.
    EFI_DEVICE_PATH_PROTOCOL *RamDisk = RamDiskPathOf(Candidate);
    if (Next.Offer(Candidate)) {
      // Just the path copy is freed here. The RAM disk itself stays, because the returned path
      // leads into it.
      if (RamDisk != nullptr) {
        PoolFree(RamDisk);
      }
      return Next.Result();
    }
    // A candidate passed over gives its RAM disk back.
    if (RamDisk != nullptr) {
      ReleaseRamDisk(RamDisk);
      PoolFree(RamDisk);
    }
  }
  return nullptr;
}

// A firmware-volume file that exists in this boot: the path as it stands, or the file behind another volume
// when the path names a memory-mapped volume of an earlier boot.
EFI_DEVICE_PATH_PROTOCOL *LocateFvFilePath(EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  if (LocatePathHandle(&gEfiFirmwareVolume2ProtocolGuid, FilePath) != nullptr) {
    return DuplicateDevicePath(FilePath);
  }
  // The addresses in a memory-mapped node can differ from boot to boot, so this is the one kind of
  // stale path worth searching for; others give up here.
  if (!IsNode(FilePath, HARDWARE_DEVICE_PATH, HW_MEMMAP_DP)) {
    return nullptr;
  }
  // Drops the old volume node and keeps the file node, to be put behind the path of each present
  // volume.
  EFI_DEVICE_PATH_PROTOCOL *FileNode = DevicePathNextNode(FilePath);
  auto *Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(ProtocolOf(gImageHandle, &gEfiLoadedImageProtocolGuid));
  EFI_HANDLE Own = Loaded != nullptr ? Loaded->DeviceHandle : nullptr;
  HandleList Volumes(&gEfiFirmwareVolume2ProtocolGuid);
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (EFI_HANDLE Handle : Volumes) {
      // Pass 0 lets through just the volume this image was loaded from, pass 1 all the others, so
      // a file in the own volume wins over one elsewhere. With no own volume known, pass 0 finds
      // nothing.
      if ((Pass == 0) != (Handle == Own)) {
        continue;
      }
      EFI_DEVICE_PATH_PROTOCOL *Candidate = AppendDevicePath(GetHandleDevicePath(Handle), FileNode);
      if (Candidate != nullptr && LocatePathHandle(&gEfiFirmwareVolume2ProtocolGuid, Candidate) != nullptr &&
          !IsNode(Candidate, HARDWARE_DEVICE_PATH, HW_MEMMAP_DP)) {
        return Candidate;
      }
      if (Candidate != nullptr) {
        PoolFree(Candidate);
      }
    }
  }
  return nullptr;
}

// Two messaging nodes that name the same network boot in different forms.
bool SameNetworkNode(const EFI_DEVICE_PATH_PROTOCOL *&First, const EFI_DEVICE_PATH_PROTOCOL *&Second) {
  if (DevicePathType(First) != MESSAGING_DEVICE_PATH || DevicePathType(Second) != MESSAGING_DEVICE_PATH) {
    return false;
  }
  if (IsNode(First, MESSAGING_DEVICE_PATH, MSG_DNS_DP)) {
    First = DevicePathNextNode(First);
  }
  if (IsNode(Second, MESSAGING_DEVICE_PATH, MSG_DNS_DP)) {
    Second = DevicePathNextNode(Second);
  }
  const UINT8 Kind = DevicePathSubType(First);
  return Kind == DevicePathSubType(Second) && (Kind == MSG_IPv4_DP || Kind == MSG_IPv6_DP || Kind == MSG_URI_DP);
}

bool LoadFilePathMatches(const EFI_DEVICE_PATH_PROTOCOL *Handle, const EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  while (!IsDevicePathEnd(Handle) && !IsDevicePathEnd(FilePath)) {
    const UINTN Size = DevicePathNodeSize(Handle);
    // Sizes are compared first, so CompareMem does not run beyond the shorter node.
    const bool Equal = Size == DevicePathNodeSize(FilePath) && CompareMem(Handle, FilePath, Size) == 0;
    if (!Equal && !SameNetworkNode(Handle, FilePath)) {
      return false;
    }
    Handle = DevicePathNextNode(Handle);
    FilePath = DevicePathNextNode(FilePath);
  }
  // Both have to end together; a path that is just the beginning of the other is no match.
  return IsDevicePathEnd(Handle) && IsDevicePathEnd(FilePath);
}

EFI_DEVICE_PATH_PROTOCOL *ExpandLoadFile(EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Handle = LocatePathHandle(&gEfiLoadFileProtocolGuid, FilePath, &Remaining);
  // An exact match hands over the remaining path, here just the end node. The looser match further
  // down hands over the whole path, because its nodes can differ from those of the handle.
  if (Handle != nullptr && IsDevicePathEnd(Remaining)) {
    return ExpandThroughLoadFile(Handle, Remaining);
  }
  HandleList Loaders(&gEfiLoadFileProtocolGuid);
  for (EFI_HANDLE Loader : Loaders) {
    const EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Loader);
    if (Path != nullptr && LoadFilePathMatches(Path, FilePath)) {
      return ExpandThroughLoadFile(Loader, FilePath);
    }
  }
  return nullptr;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *ExpandToDefaultFile(EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                              EFI_DEVICE_PATH_PROTOCOL *FullPath) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Volume = LocatePathHandle(&gEfiSimpleFileSystemProtocolGuid, DevicePath, &Remaining);
  if (Volume != nullptr && IsDevicePathEnd(Remaining)) {
    // A volume has one default file, so a request for the path after it ends the search.
    return FullPath == nullptr ? BuildFileDevicePath(Volume, RemovableMediaFile) : nullptr;
  }
  EFI_HANDLE Block = LocatePathHandle(&gEfiBlockIoProtocolGuid, DevicePath, &Remaining);
  if (Block == nullptr) {
    return nullptr;
  }
  // Recursive, so that partition and file system drivers attach and their volumes are in the list
  // taken below.
  gBS->ConnectController(Block, nullptr, nullptr, TRUE);
  // Reading block 0 makes the device look at its media again.
  auto *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(ProtocolOf(Block, &gEfiBlockIoProtocolGuid));
  if (BlockIo != nullptr && BlockIo->Media->BlockSize != 0) {
    VOID *Sector = PoolAlloc(BlockIo->Media->BlockSize);
    if (Sector != nullptr) {
      BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, 0, BlockIo->Media->BlockSize, Sector);
      PoolFree(Sector);
    }
  }
  const EFI_DEVICE_PATH_PROTOCOL *BlockPath = GetHandleDevicePath(Block);
  // Leaves out the end node, which a longer path does not have at that place. A disk path of 30
  // bytes gives a prefix of 26, and a volume whose path starts with the same 26 bytes lies on that
  // disk or is the disk itself.
  const UINTN Prefix = GetDevicePathSize(BlockPath) - END_DEVICE_PATH_LENGTH;
  HandleList Volumes(&gEfiSimpleFileSystemProtocolGuid);
  NextCandidate Next(FullPath);
  for (EFI_HANDLE Handle : Volumes) {
    const EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
    // The length test keeps CompareMem within the volume's path.
    if (Path != nullptr && GetDevicePathSize(Path) >= Prefix + END_DEVICE_PATH_LENGTH &&
        CompareMem(Path, BlockPath, Prefix) == 0 && Next.Offer(BuildFileDevicePath(Handle, RemovableMediaFile))) {
      return Next.Result();
    }
  }
  return nullptr;
}

// Called first with a null FullPath, then with the path it returned, until it returns null. The
// tests run from paths that name a whole device, through the short forms that start with a hard
// drive, file, URI or USB node, to paths that are taken as full. The caller frees each result.
EFI_DEVICE_PATH_PROTOCOL *EFIAPI NextFullLoadOptionPath(IN EFI_DEVICE_PATH_PROTOCOL *FilePath,
                                                        IN EFI_DEVICE_PATH_PROTOCOL *FullPath OPTIONAL) {
  ASSERT_NOT_NULL(FilePath);
  if (HasNothingLeft(&gEfiSimpleFileSystemProtocolGuid, FilePath) ||
      HasNothingLeft(&gEfiBlockIoProtocolGuid, FilePath)) {
    return ExpandToDefaultFile(FilePath, FullPath);
  }
  if (IsNode(FilePath, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP)) {
    // A hard drive node identifies one partition, so there is no second candidate.
    return FullPath == nullptr ? ExpandHardDrive(FilePath) : nullptr;
  }
  if (IsNode(FilePath, MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP)) {
    return ExpandFilePath(FilePath, FullPath);
  }
  if (IsNode(FilePath, MESSAGING_DEVICE_PATH, MSG_URI_DP)) {
    return ExpandUri(FilePath, FullPath);
  }
  // A path that already leads to a USB device is a full one, even though it may contain nodes that
  // look like a USB short form.
  if (LocatePathHandle(&gEfiUsbIoProtocolGuid, FilePath) == nullptr) {
    if (const EFI_DEVICE_PATH_PROTOCOL *Short = FindUsbShortNode(FilePath); Short != nullptr) {
      return ExpandUsbShortForm(FilePath, Short, FullPath);
    }
  }
  // The forms below have a single expansion, so a second request ends here.
  if (FullPath != nullptr) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Second = DevicePathNextNode(FilePath);
  // The second half catches a memory-mapped volume that no longer exists, where the lookup finds
  // nothing: exactly two nodes, the volume and the file in it.
  if (LocatePathHandle(&gEfiFirmwareVolume2ProtocolGuid, FilePath) != nullptr ||
      (IsNode(FilePath, HARDWARE_DEVICE_PATH, HW_MEMMAP_DP) && !IsDevicePathEnd(FilePath) &&
       IsNode(Second, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP) && IsDevicePathEnd(DevicePathNextNode(Second)))) {
    return LocateFvFilePath(FilePath);
  }
  if (LocatePathHandle(&gEfiSimpleFileSystemProtocolGuid, FilePath) != nullptr) {
    // The path is already full. A copy goes back so that the result can be freed like the others.
    return DuplicateDevicePath(FilePath);
  }
  return ExpandLoadFile(FilePath);
}
