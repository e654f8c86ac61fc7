// Images that a load-file instance delivers: the image itself, or a RAM disk whose default file is booted.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/LoadFile.h>
#include <Protocol/RamDisk.h>

namespace {

// Resolves a load-file instance to a bootable path, and takes RAM disks down again. A size query
// tells the two cases apart: a plain image yields a copy of the handle's own path, while a
// file-system image is loaded into reserved pages and expanded to its default file. The pages stay
// allocated while the RAM disk is in use. A caller later cuts the RAM disk's path out of the
// booted path and passes it to the release routine, which unregisters the disk and then frees its
// memory. The protocol pointer here is looked up on the first release and reused.
constinit EFI_RAM_DISK_PROTOCOL *mRamDisk = nullptr;

// The RAM-disk node that LocateDevicePath of the load-file protocol reaches on Path, and that handle.
EFI_DEVICE_PATH_PROTOCOL *RamDiskNodeOf(EFI_DEVICE_PATH_PROTOCOL *Path, EFI_HANDLE *LoadFileHandle) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  EFI_HANDLE Handle = LocatePathHandle(&gEfiLoadFileProtocolGuid, Path, &Remaining);
  // A RAM disk registered by a load-file driver has a path that extends the driver's own, so its
  // node must come directly after the located prefix.
  if (Handle == nullptr || !IsNode(Remaining, MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP)) {
    return nullptr;
  }
  if (LoadFileHandle != nullptr) {
    *LoadFileHandle = Handle;
  }
  return Remaining;
}

// The block device of the RAM disk that LoadFileHandle registered, or NULL.
EFI_DEVICE_PATH_PROTOCOL *RamDiskBlockPath(EFI_HANDLE LoadFileHandle) {
  HandleList Blocks(&gEfiBlockIoProtocolGuid);
  for (EFI_HANDLE Handle : Blocks) {
    EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
    EFI_HANDLE Owner = nullptr;
    // Several load-file instances may each have a RAM disk, so the owner has to match too. The
    // returned path still belongs to the block handle and must not be freed.
    if (Path != nullptr && RamDiskNodeOf(Path, &Owner) != nullptr && Owner == LoadFileHandle) {
      return Path;
    }
  }
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *BootRamDisk(EFI_HANDLE LoadFileHandle, EFI_LOAD_FILE_PROTOCOL *LoadFile,
                                      EFI_DEVICE_PATH_PROTOCOL *FilePath, UINTN Size) {
  // Computed before LoadFile runs, because that call may change Size, and FreePages must get the
  // same page count that was allocated.
  const UINTN Pages = EFI_SIZE_TO_PAGES(Size);
  EFI_PHYSICAL_ADDRESS Base = 0;
  // Reserved memory keeps the operating system from reusing the pages beneath the disk.
  if (EFI_ERROR(gBS->AllocatePages(AllocateAnyPages, EfiReservedMemoryType, Pages, &Base))) {
    return nullptr;
  }
  if (EFI_ERROR(LoadFile->LoadFile(LoadFile, FilePath, TRUE, &Size, reinterpret_cast<VOID *>(UINTN(Base))))) {
    gBS->FreePages(Base, Pages);
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Block = RamDiskBlockPath(LoadFileHandle);
  // The load succeeded but no block device appeared under this instance, so nothing refers to the
  // pages and they can be returned directly.
  if (Block == nullptr) {
    gBS->FreePages(Base, Pages);
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Full = ExpandToDefaultFile(Block, nullptr);
  if (Full == nullptr) {
    // By now the disk is registered, so it is released as a whole: freeing the pages alone would
    // leave a block device on freed memory.
    ReleaseRamDisk(Block);
  }
  return Full;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *ExpandThroughLoadFile(EFI_HANDLE LoadFileHandle, EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  VOID *Interface = nullptr;
  // GET_PROTOCOL opens need no matching CloseProtocol.
  const EFI_STATUS Opened = gBS->OpenProtocol(LoadFileHandle, &gEfiLoadFileProtocolGuid, &Interface, gImageHandle,
                                              nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  ASSERT_EFI_ERROR(Opened);
  if (EFI_ERROR(Opened)) {
    return nullptr;
  }
  auto *LoadFile = static_cast<EFI_LOAD_FILE_PROTOCOL *>(Interface);
  UINTN Size = 0;
  const EFI_STATUS Status = LoadFile->LoadFile(LoadFile, FilePath, TRUE, &Size, nullptr);
  if (Status == EFI_BUFFER_TOO_SMALL) {
    // The handle's path is duplicated so that the result can be freed like the one from the
    // RAM-disk branch.
    return DuplicateDevicePath(GetHandleDevicePath(LoadFileHandle));
  }
  if (Status == EFI_WARN_FILE_SYSTEM && Size != 0) {
    return BootRamDisk(LoadFileHandle, LoadFile, FilePath, Size);
  }
  return nullptr;
}

EFI_DEVICE_PATH_PROTOCOL *EFIAPI RamDiskPathOf(IN EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  EFI_DEVICE_PATH_PROTOCOL *Node = RamDiskNodeOf(FilePath, nullptr);
  if (Node == nullptr) {
    return nullptr;
  }
  // Keep runs through the end of the RAM-disk node. With 40 bytes of nodes before a 38-byte one it
  // is 78, and the copy takes 82 bytes with its end node.
  const UINTN Keep = UINTN(reinterpret_cast<UINT8 *>(DevicePathNextNode(Node)) - reinterpret_cast<UINT8 *>(FilePath));
  auto *Path = static_cast<EFI_DEVICE_PATH_PROTOCOL *>(PoolAlloc(Keep + END_DEVICE_PATH_LENGTH));
  if (Path != nullptr) {
    CopyMem(Path, FilePath, Keep);
    DevicePathSetEnd(reinterpret_cast<UINT8 *>(Path) + Keep);
  }
  return Path;
}

VOID EFIAPI ReleaseRamDisk(IN EFI_DEVICE_PATH_PROTOCOL *RamDiskDevicePath) {
  ASSERT_NOT_NULL(RamDiskDevicePath);
  EFI_DEVICE_PATH_PROTOCOL *Node = RamDiskNodeOf(RamDiskDevicePath, nullptr);
  ASSERT_NOT_NULL(Node);
  // The node must reach through both addresses: a 4-byte header and two 8-byte values make 20
  // bytes.
  if (Node == nullptr || DevicePathNodeSize(Node) < 20) {
    return;
  }
  if (mRamDisk == nullptr) {
    const EFI_STATUS Status =
        gBS->LocateProtocol(&gEfiRamDiskProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mRamDisk));
    ASSERT_EFI_ERROR(Status);
    if (EFI_ERROR(Status)) {
      return;
    }
  }
  // Both addresses are copied out before Unregister, since the path may belong to the very device
  // being removed.
  const UINT64 Start = UnalignedRead64(reinterpret_cast<UINT8 *>(Node) + 4);
  const UINT64 End = UnalignedRead64(reinterpret_cast<UINT8 *>(Node) + 12);
  const EFI_STATUS Status = mRamDisk->Unregister(RamDiskDevicePath);
  ASSERT_EFI_ERROR(Status);
  // If Unregister fails the disk is still in use, so its pages are kept.
  if (!EFI_ERROR(Status) && End >= Start) {
    // End is inclusive, hence the added one: 0x1000 to 0x2FFF is 0x2000 bytes, or two pages.
    gBS->FreePages(Start, EFI_SIZE_TO_PAGES(UINTN(End - Start + 1)));
  }
}
