// Loads the drivers of the boot volume's launch plan, connects them, then starts its application and
// returns that application's status, so that the firmware's own boot manager sees it.
#include "DatabaseVolume.h"
#include "LaunchPlan.h"
#include "PcdstoreConfig.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/FileHandleLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/SimpleFileSystem.h>

EFI_STATUS EFIAPI LauncherEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

constexpr CHAR16 kPlanFileName[] = u"\\launch.txt";
// A plan is a few lines; anything this large is not one.
constexpr UINT64 kMaxPlanSize = 64 * 1024;
// What an image or a database file of the plan may take.
constexpr UINT64 kMaxFileSize = 64 * 1024 * 1024;

// A file of the boot volume in a pool buffer the caller frees, with a NUL after its bytes.
EFI_STATUS ReadBootFile(EFI_HANDLE Device, CONST CHAR16 *Name, UINT64 MaxSize, CHAR8 **Text, UINTN *Size) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *FileSystem = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(Device, &gEfiSimpleFileSystemProtocolGuid, reinterpret_cast<VOID **>(&FileSystem));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL *Root = nullptr;
  Status = FileSystem->OpenVolume(FileSystem, &Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL *File = nullptr;
  Status = Root->Open(Root, &File, const_cast<CHAR16 *>(Name), EFI_FILE_MODE_READ, 0);
  CloseFileHandle(Root);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 FileSize = 0;
  Status = GetFileHandleSize(File, &FileSize);
  if (!EFI_ERROR(Status) && FileSize > MaxSize) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  *Text = EFI_ERROR(Status) ? nullptr : static_cast<CHAR8 *>(PoolAlloc(UINTN(FileSize) + 1));
  if (!EFI_ERROR(Status) && *Text == nullptr) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(Status)) {
    *Size = UINTN(FileSize);
    Status = ReadFileHandle(File, Size, *Text);
    if (!EFI_ERROR(Status)) {
      (*Text)[*Size] = '\0';
    } else {
      PoolFree(*Text);
      *Text = nullptr;
    }
  }
  CloseFileHandle(File);
  return Status;
}

VOID ConnectEveryController() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &Count, &Handles))) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // Most handles have no driver to bind; only the attempt matters here.
    gBS->ConnectController(Handles[Index], nullptr, nullptr, TRUE);
  }
  gBS->FreePool(Handles);
}

// Loads the configuration database driver as the file of a volume in memory that holds its database, as a
// firmware's flash would; its device is that volume, where it reads the database.
EFI_STATUS LoadFromDatabaseVolume(EFI_HANDLE ImageHandle, EFI_HANDLE Device, CONST LAUNCH_STEP &Step,
                                  EFI_HANDLE *Child) {
  CHAR8 *Database = nullptr;
  UINTN DatabaseSize = 0;
  EFI_STATUS Status = ReadBootFile(Device, Step.DataPath, kMaxFileSize, &Database, &DatabaseSize);
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"Launcher: cannot read %s: %r\r\n", Step.DataPath, Status);
    return Status;
  }
  EFI_HANDLE Volume = nullptr;
  EFI_DEVICE_PATH_PROTOCOL *FilePath = nullptr;
  Status = InstallDatabaseVolume(&gPcdstoreFileGuid, Database, DatabaseSize, &Volume, &FilePath);
  if (EFI_ERROR(Status)) {
    PoolFree(Database);
    return Status;
  }
  CHAR8 *Image = nullptr;
  UINTN ImageSize = 0;
  Status = ReadBootFile(Device, Step.ImagePath, kMaxFileSize, &Image, &ImageSize);
  if (!EFI_ERROR(Status)) {
    Status = gBS->LoadImage(FALSE, ImageHandle, FilePath, Image, ImageSize, Child);
    PoolFree(Image);
  }
  PoolFree(FilePath);
  EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
  if (!EFI_ERROR(Status) &&
      !EFI_ERROR(gBS->HandleProtocol(*Child, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded)))) {
    // A firmware that does not look the volume up from the path names no device; the driver's is the volume.
    Loaded->DeviceHandle = Volume;
  }
  return Status;
}

EFI_STATUS LoadStepImage(EFI_HANDLE ImageHandle, EFI_HANDLE Device, CONST LAUNCH_STEP &Step, EFI_HANDLE *Child) {
  if (Step.Kind == LaunchStepKind::Pcdstore) {
    return LoadFromDatabaseVolume(ImageHandle, Device, Step, Child);
  }
  EFI_DEVICE_PATH_PROTOCOL *FilePath = BuildFileDevicePath(Device, Step.ImagePath);
  if (FilePath == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  const EFI_STATUS Status = gBS->LoadImage(FALSE, ImageHandle, FilePath, nullptr, 0, Child);
  PoolFree(FilePath);
  return Status;
}

EFI_STATUS RunStep(EFI_HANDLE ImageHandle, EFI_HANDLE Device, CONST LAUNCH_STEP &Step) {
  EFI_HANDLE Child = nullptr;
  EFI_STATUS Status = LoadStepImage(ImageHandle, Device, Step, &Child);
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"Launcher: cannot load %s: %r\r\n", Step.ImagePath, Status);
    return Status;
  }
  if (Step.Kind == LaunchStepKind::Start) {
    EFI_LOADED_IMAGE_PROTOCOL *Loaded = nullptr;
    Status = gBS->HandleProtocol(Child, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Loaded));
    ASSERT_EFI_ERROR(Status);
    Loaded->LoadOptions = Step.CommandLine;
    Loaded->LoadOptionsSize = UINT32(StrSize(Step.CommandLine));
  }
  UINTN ExitDataSize = 0;
  CHAR16 *ExitData = nullptr;
  Status = gBS->StartImage(Child, &ExitDataSize, &ExitData);
  if (ExitData != nullptr) {
    gBS->FreePool(ExitData);
  }
  if (Step.Kind != LaunchStepKind::Start) {
    if (EFI_ERROR(Status)) {
      PrintToConOut(u"Launcher: driver %s failed: %r\r\n", Step.ImagePath, Status);
    } else {
      ConnectEveryController();
    }
  }
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI LauncherEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  DebugSerialPortSetup();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);

  EFI_LOADED_IMAGE_PROTOCOL *Self = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&Self));
  ASSERT_EFI_ERROR(Status);

  CHAR8 *Text = nullptr;
  UINTN Size = 0;
  Status = ReadBootFile(Self->DeviceHandle, kPlanFileName, kMaxPlanSize, &Text, &Size);
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"Launcher: cannot read %s: %r\r\n", kPlanFileName, Status);
    return Status;
  }
  LAUNCH_PLAN Plan;
  UINTN BadLine = 0;
  Status = ParseLaunchPlan(Text, Size, &Plan, &BadLine);
  PoolFree(Text);
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"Launcher: %s line %d is not a step: %r\r\n", kPlanFileName, BadLine, Status);
    return Status;
  }

  for (UINTN Index = 0; Index < Plan.Count; Index++) {
    const LAUNCH_STEP &Step = Plan.Steps[Index];
    Status = RunStep(ImageHandle, Self->DeviceHandle, Step);
    if (Step.Kind == LaunchStepKind::Start) {
      PrintToConOut(u"Launcher: %s returned %r\r\n", Step.ImagePath, Status);
    }
    if (EFI_ERROR(Status) && Step.Kind != LaunchStepKind::Start) {
      break;
    }
  }
  FreeLaunchPlan(&Plan);
  return Status;
}
