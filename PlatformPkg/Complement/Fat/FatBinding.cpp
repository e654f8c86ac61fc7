#include <ComplementFat.h>
#include <FatFile/FatFileSystem.h>
#include <OutsideWrites.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/DriverBinding.h>

namespace {

VOID *Allocate(UINTN Size) {
  return PoolAlloc(Size);
}

VOID Free(VOID *Buffer) {
  PoolFree(Buffer);
}

// The machine's clock; a clock that cannot be read stamps FAT's first day rather than nothing.
EFI_TIME Now() {
  EFI_TIME Time = {};
  if (EFI_ERROR(gRT->GetTime(&Time, nullptr))) {
    Time = EFI_TIME{1980, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
  }
  return Time;
}

constinit const FatCore::FatPlatform kFirmwarePool{Allocate, Free, Now, OutsideWritesCount};

EFI_STATUS OpenBlockIo(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_BLOCK_IO_PROTOCOL *&BlockIo) {
  return gBS->OpenProtocol(Controller, &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(&BlockIo),
                           This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
}

VOID CloseBlockIo(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller) {
  gBS->CloseProtocol(Controller, &gEfiBlockIoProtocolGuid, This->DriverBindingHandle, Controller);
}

EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  if (EFI_STATUS Status = OpenBlockIo(This, Controller, BlockIo); EFI_ERROR(Status)) {
    return Status;
  }
  CloseBlockIo(This, Controller);
  return BlockIo->Media->MediaPresent ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Takes the firmware's file system off the handle when nothing holds it; false when it stays. Removed is
// what was taken (nullptr when there was none), to be put back if ours cannot take its place.
bool RemoveFirmwareFileSystem(EFI_HANDLE Controller, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *&Removed) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Theirs = nullptr;
  Removed = nullptr;
  if (EFI_ERROR(
          gBS->HandleProtocol(Controller, &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&Theirs)))) {
    return true;  // there is none
  }
  EFI_STATUS Status = gBS->UninstallProtocolInterface(Controller, &gEfiSimpleFileSystemProtocolGuid, Theirs);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelWarning, "Complement: the firmware's file system stays on handle %p: %r\n", Controller, Status);
    return false;
  }
  Removed = Theirs;
  return true;
}

VOID Destroy(FatCore::FatFileSystem *FileSystem) {
  FileSystem->~FatFileSystem();
  PoolFree(FileSystem);
}

EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL *) {
  EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
  if (EFI_STATUS Status = OpenBlockIo(This, Controller, BlockIo); EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Memory = PoolAlloc(sizeof(FatCore::FatFileSystem));
  FatCore::FatFileSystem *FileSystem =
      Memory == nullptr ? nullptr : new (Memory) FatCore::FatFileSystem(kFirmwarePool, *BlockIo, 0, gBS);
  // The reason it is not a volume we serve, or nullptr.
  const char *Refusal = FileSystem == nullptr ? "no memory" : FileSystem->open(BlockIo->Media->LastBlock + 1);
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Theirs = nullptr;
  bool Installed = Refusal == nullptr && RemoveFirmwareFileSystem(Controller, Theirs);
  if (Installed && EFI_ERROR(gBS->InstallProtocolInterface(&Controller, &gEfiSimpleFileSystemProtocolGuid,
                                                           EFI_NATIVE_INTERFACE, FileSystem->protocol()))) {
    Installed = false;
    if (Theirs != nullptr) {
      // The volume keeps a file system: the firmware's goes back.
      (void)gBS->InstallProtocolInterface(&Controller, &gEfiSimpleFileSystemProtocolGuid, EFI_NATIVE_INTERFACE, Theirs);
    }
  }
  if (!Installed) {
    if (FileSystem != nullptr) {
      Destroy(FileSystem);
    }
    CloseBlockIo(This, Controller);
    return EFI_UNSUPPORTED;
  }
  DEBUG_MSG(DebugLevelWarning, "Complement: our FAT file system replaces the firmware's on handle %p\n", Controller);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Ours = nullptr;
  EFI_STATUS Status = gBS->OpenProtocol(Controller, &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&Ours),
                                        This->DriverBindingHandle, Controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(Status) || !FatCore::FatFileSystem::Owns(Ours)) {
    return EFI_DEVICE_ERROR;
  }
  FatCore::FatFileSystem &FileSystem = FatCore::FatFileSystem::From(Ours);
  if (FileSystem.openFiles() != 0) {
    return EFI_ACCESS_DENIED;  // open files would be left on freed memory
  }
  Status = gBS->UninstallProtocolInterface(Controller, &gEfiSimpleFileSystemProtocolGuid, Ours);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = FileSystem.volume().flush();
  Destroy(&FileSystem);
  CloseBlockIo(This, Controller);
  return Status;
}

constinit EFI_DRIVER_BINDING_PROTOCOL gFatBinding = {Supported, Start, Stop, 0x10, nullptr, nullptr};

}  // namespace

EFI_STATUS ComplementFatInstall(IN EFI_HANDLE ImageHandle) {
  if (EFI_STATUS Status = OutsideWritesWatch(); EFI_ERROR(Status)) {
    // Still correct, only slower: each operation then reads the tables again.
    DEBUG_MSG(DebugLevelWarning, "Complement: cannot watch the firmware's own writes: %r\n", Status);
  }
  gFatBinding.ImageHandle = ImageHandle;
  gFatBinding.DriverBindingHandle = ImageHandle;
  EFI_STATUS Status =
      gBS->InstallProtocolInterface(&ImageHandle, &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE, &gFatBinding);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiBlockIoProtocolGuid, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    return EFI_SUCCESS;  // no block device yet: the binding serves those that come
  }
  EFI_HANDLE Drivers[] = {ImageHandle, nullptr};
  for (UINTN Index = 0; Index < Count; ++Index) {
    gBS->ConnectController(Handles[Index], Drivers, nullptr, FALSE);  // one that is not FAT is no failure
  }
  gBS->FreePool(Handles);
  return EFI_SUCCESS;
}
