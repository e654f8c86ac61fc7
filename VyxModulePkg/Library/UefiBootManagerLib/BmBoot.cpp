// Booting one boot option: its number and BootCurrent, ready-to-boot, the memory statistics, the expansion of
// its path to a file that is a bootable image, and the image started under the watchdog.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/TplLockLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/StatusCode.h>

#include "BmLoadOptionNames.h"
#include "BmMemoryTypes.h"

namespace {

// Five minutes, armed by StartLoadedImage just before the image gets control.
constexpr UINTN BootWatchdogSeconds = 300;
constexpr UINT32 ReadyToBootCode = 0x03051001, LoadFailedCode = 0x03051002, ImageFailedCode = 0x03051003,
                 LoaderLoadCode = 0x03058000, LoaderStartCode = 0x03058001;
constexpr UINT32 MinorError = EFI_ERROR_CODE | EFI_ERROR_MINOR;

constinit EFI_GUID mReadyToBootGroup = {0x7ce88fb3, 0x4bd7, 0x4679, {0x87, 0xa8, 0xa8, 0xd8, 0xde, 0xe5, 0x0d, 0x2b}};
constinit EFI_GUID mBootLogoGuid = {0xcdea2bd3, 0xfc25, 0x4c1c, {0xb9, 0x7c, 0xb3, 0x11, 0x86, 0x06, 0x49, 0x90}};
// Menudeck registers no hot keys, so this lock only guards an empty list.
constinit TPL_LOCK mHotKeyLock = TplLockAtNotify();

struct BOOT_LOGO_PROTOCOL {
  EFI_STATUS(EFIAPI *SetBootLogo)(BOOT_LOGO_PROTOCOL *This, VOID *Image, UINTN X, UINTN Y, UINTN Width, UINTN Height);
};

// The number alone proves little, since a variable can be rewritten with another option, so the
// contents are compared too, with Stored as an array of one.
bool SameOption(const LOAD_OPTION_RECORD &Stored, const LOAD_OPTION_RECORD &Option) {
  return Stored.OptionNumber == Option.OptionNumber && IndexOfLoadOption(&Option, &Stored, 1) == 0;
}

// The number the option is stored under, or LOAD_OPTION_NUMBER_UNASSIGNED.
UINTN StoredNumber(const LOAD_OPTION_RECORD &Option) {
  // The option's own number is tried first, which costs one variable read instead of a scan of
  // them all.
  if (Option.OptionNumber != LOAD_OPTION_NUMBER_UNASSIGNED) {
    LOAD_OPTION_RECORD Stored;
    LoadOptionName Name(LoadOptionTypeBoot, Option.OptionNumber);
    if (!EFI_ERROR(ReadLoadOptionVariable(Name.Text, &gEfiGlobalVariableGuid, &Stored))) {
      const bool Same = SameOption(Stored, Option);
      ReleaseLoadOption(&Stored);
      if (Same) {
        return Option.OptionNumber;
      }
    }
  }
  // Reached when the option has no number or its variable is missing or holds something else; the
  // same option may still be stored under another number.
  UINTN Count = 0;
  LOAD_OPTION_RECORD *All = ReadAllBootOptions(&Count);
  const INTN Index = IndexOfLoadOption(&Option, All, Count);
  const UINTN Number = Index >= 0 ? All[Index].OptionNumber : LOAD_OPTION_NUMBER_UNASSIGNED;
  ReleaseLoadOptionArray(All, Count);
  return Number;
}

void SignalReadyToBoot() {
  // The upper 16 bits are the major revision, so 0x1FFFF is the last 1.x value and 2.0 is 0x20000.
  // CreateEventEx and its event groups came with 2.0.
  if (gST->Hdr.Revision <= 0x1FFFF) {
    DEBUG_MSG(DebugLevelError, "EFI1.1 can't support ReadyToBootEvent!");
    ASSERT_NEVER();
    return;
  }
  EFI_EVENT Event = nullptr;
  // Signalling one member of an event group notifies the whole group, so a short-lived event with
  // an empty notify function is enough to reach the listeners.
  if (!EFI_ERROR(
          gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, EmptyEventNotify, nullptr, &mReadyToBootGroup, &Event))) {
    gBS->SignalEvent(Event);
    gBS->CloseEvent(Event);
  }
}

// Accepts null, the case of a file that did not come from a RAM disk. The path identifies the disk
// to ReleaseRamDisk, so it is freed last.
void ReleaseRamDiskPath(EFI_DEVICE_PATH_PROTOCOL *RamDisk) {
  if (RamDisk != nullptr) {
    ReleaseRamDisk(RamDisk);
    PoolFree(RamDisk);
  }
}

// Starts an image that is already loaded and, should it return, undoes the boot: the RAM disk, the
// watchdog, the boot logo and BootCurrent. The outcome goes to the option's Status and exit data.
// An operating system loader that takes over the machine never comes back to the steps after
// StartImage.
void StartLoadedImage(LOAD_OPTION_RECORD *Option, EFI_HANDLE Image, EFI_DEVICE_PATH_PROTOCOL *RamDisk) {
  auto *Loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(ProtocolOf(Image, &gEfiLoadedImageProtocolGuid));
  ASSERT_NOT_NULL(Loaded);
  if (Loaded != nullptr) {
    // The optional data of an option the library made is the GUID SyncAutoBootOptions put there,
    // which the image must not take for its load options.
    if (!IsAutoCreated(*Option)) {
      Loaded->LoadOptionsSize = Option->OptionalDataSize;
      Loaded->LoadOptions = Option->OptionalData;
    }
    // By the UEFI specification a null parent tells an image that the firmware's boot manager
    // loaded it.
    Loaded->ParentHandle = nullptr;
  }
  gBS->SetWatchdogTimer(BootWatchdogSeconds, 0, 0, nullptr);
  LogPerformanceEntry("BDS", 0x51);
  ReportStatusCode(EFI_PROGRESS_CODE, LoaderStartCode);
  Option->Status = gBS->StartImage(Image, &Option->ExitDataSize, &Option->ExitData);
  DEBUG_MSG(DebugLevelInfo, "Image Return Status = %r\n", Option->Status);
  if (EFI_ERROR(Option->Status)) {
    ReportStatusCode(MinorError, ImageFailedCode);
  }
  BootAttemptRecord(Option->OptionNumber, true);
  // The disk has to outlive the image, which may read from it for as long as it runs.
  ReleaseRamDiskPath(RamDisk);
  // A timeout of zero disarms the timer; left armed, it would reset the machine while the user is
  // back in the menu.
  gBS->SetWatchdogTimer(0, 0, 0, nullptr);
  VOID *Logo = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(&mBootLogoGuid, nullptr, &Logo)) && Logo != nullptr) {
    auto *BootLogo = static_cast<BOOT_LOGO_PROTOCOL *>(Logo);
    const EFI_STATUS Status = BootLogo->SetBootLogo(BootLogo, nullptr, 0, 0, 0, 0);
    ASSERT_EFI_ERROR(Status);
  }
  // Writing no attributes and no data deletes the variable, and EFI_NOT_FOUND means that it was
  // already gone.
  const EFI_STATUS Deleted =
      gRT->SetVariable(const_cast<CHAR16 *>(u"BootCurrent"), &gEfiGlobalVariableGuid, 0, 0, nullptr);
  ASSERT(Deleted == EFI_SUCCESS || Deleted == EFI_NOT_FOUND);
}

}  // namespace

// LocatePathHandle matches the firmware volume at the front of the path and leaves Remaining at
// what follows, whose file GUID is then compared. A path that leads to no firmware volume is not
// the menu.
BOOLEAN EFIAPI IsMenuApplicationPath(IN EFI_DEVICE_PATH_PROTOCOL *FilePath) {
  EFI_DEVICE_PATH_PROTOCOL *Remaining = nullptr;
  if (LocatePathHandle(&gEfiFirmwareVolume2ProtocolGuid, FilePath, &Remaining) == nullptr) {
    return FALSE;
  }
  const EFI_GUID *File = GetFvFileNameFromNode(Remaining);
  return File != nullptr && GuidEquals(File, &gBootManagerMenuFileGuid);
}

// Reports through Option->Status, as there is no return value. The order matters: the option gets
// a number, BootCurrent is set, ready-to-boot is signalled, and then the path is connected,
// expanded to a file, loaded and started. A null option is ignored, and one without a path or of
// another type is refused before anything changes.
VOID EFIAPI BootLoadOption(IN OUT LOAD_OPTION_RECORD *Option) {
  if (Option == nullptr) {
    return;
  }
  if (Option->FilePath == nullptr || Option->OptionType != LoadOptionTypeBoot) {
    Option->Status = EFI_INVALID_PARAMETER;
    return;
  }
  UINTN Number = StoredNumber(*Option);
  if (Number == LOAD_OPTION_NUMBER_UNASSIGNED) {
    UINT16 Free = 0;
    EFI_STATUS Status = LowestFreeOptionNumberFor(LoadOptionTypeBoot, Option, &Free);
    if (!EFI_ERROR(Status)) {
      // The free number is lent to the option for the write alone; the caller's record gets its
      // own number back even when the write fails.
      const UINTN Saved = Option->OptionNumber;
      Option->OptionNumber = Free;
      Status = WriteLoadOptionVariable(Option);
      Option->OptionNumber = Saved;
    }
    if (EFI_ERROR(Status)) {
      DEBUG_MSG(DebugLevelError, "[Bds] Failed to create Boot#### for a temporary boot - %r!\n", Status);
      Option->Status = Status;
      return;
    }
    Number = Free;
  }
  // The variable holds a UINT16, so the wider Number is narrowed before it is written.
  const UINT16 Current = UINT16(Number);
  SetVariableReportingFailure(u"BootCurrent", &gEfiGlobalVariableGuid,
                              EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(Current), &Current);

  // Opening the menu is not yet a boot, so ready-to-boot listeners are not told and no controllers
  // are repaired on this branch.
  if (IsMenuApplicationPath(Option->FilePath)) {
    DEBUG_MSG(DebugLevelInfo, "[Bds] Booting Boot Manager Menu.\n");
    DEBUG_MSG(DebugLevelInfo, "[Bds]Stop Hotkey Service!\n");
    AcquireTplLock(&mHotKeyLock);
    ReleaseTplLock(&mHotKeyLock);
  } else {
    SignalReadyToBoot();
    ReportStatusCode(EFI_PROGRESS_CODE, ReadyToBootCode);
    BmRepairAllControllers(0);
  }
  BootAttemptRecord(Number, false);
  UpdateMemoryTypeInformation();
  if (Option->Description != nullptr) {
    DEBUG_MSG(DebugLevelInfo, "[Bds]Booting %s\n", Option->Description);
  } else {
    DEBUG_MSG(DebugLevelInfo, "[Bds]Booting from unknown device path\n");
  }
  // Legacy BBS options cannot be booted here. The attempt was already recorded with false above,
  // so it is recorded with true before the return.
  if (IsNode(Option->FilePath, BBS_DEVICE_PATH, BBS_BBS_DP)) {
    Option->Status = EFI_UNSUPPORTED;
    BootAttemptRecord(Number, true);
    return;
  }

  // The device may have no handle yet; connecting first lets the search below find file systems
  // and load-file protocols on it.
  ConnectAlongPath(Option->FilePath, nullptr);
  VOID *File = nullptr;
  UINTN FileSize = 0;
  EFI_DEVICE_PATH_PROTOCOL *FullPath = FindLoadOptionFile(Option->FilePath, LoadOptionTypeBoot, &File, &FileSize);
  if (File == nullptr) {
    Option->Status = EFI_NOT_FOUND;
    BootAttemptRecord(Number, true);
    return;
  }
  // Must come before FullPath is freed below. The result is released separately, either after a
  // failed load or once the image has returned.
  EFI_DEVICE_PATH_PROTOCOL *RamDisk = RamDiskPathOf(FullPath);
  ReportStatusCode(EFI_PROGRESS_CODE, LoaderLoadCode);
  EFI_HANDLE Image = nullptr;
  EFI_STATUS Status = LoadOptionImage(FullPath, File, FileSize, &Image);
  // The image is loaded by now, so the file buffer is no longer needed, whether or not the load
  // succeeded.
  PoolFree(File);
  PoolFree(FullPath);
  if (EFI_ERROR(Status)) {
    ReportStatusCode(MinorError, LoadFailedCode);
    Option->Status = Status;
    ReleaseRamDiskPath(RamDisk);
    return;
  }
  StartLoadedImage(Option, Image, RamDisk);
}
