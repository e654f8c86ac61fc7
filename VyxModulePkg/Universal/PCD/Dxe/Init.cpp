// Start-up: the databases from the driver's own firmware file and the earlier phase's HOBs, the
// protocols, and the locking of flagged variables whenever a variable-lock protocol appears.
#include "Service.h"

#include <Library/DebugLib.h>
#include <Library/HobLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/LoadedImage.h>
#include <Protocol/VariableLock.h>

#include "PcdstoreConfig.h"

namespace {

// The raw section of this driver's own file, in pool.
EFI_STATUS ReadOwnSection(EFI_HANDLE ImageHandle, VOID **Section, UINTN *Size) {
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = nullptr;
  EFI_STATUS Status =
      gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, reinterpret_cast<VOID **>(&LoadedImage));
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Volume = nullptr;
  // An image that was not loaded from a device has no firmware volume to read, so it fails here
  // without a protocol call.
  Status = LoadedImage->DeviceHandle == nullptr
               ? EFI_NOT_FOUND
               : gBS->HandleProtocol(LoadedImage->DeviceHandle, &gEfiFirmwareVolume2ProtocolGuid,
                                     reinterpret_cast<VOID **>(&Volume));
  if (!EFI_ERROR(Status)) {
    UINT32 AuthenticationStatus = 0;
    *Section = nullptr;
    // With *Section null, ReadSection allocates the buffer itself and returns its size, so the
    // length need not be known beforehand.
    Status = Volume->ReadSection(Volume, &gPcdstoreFileGuid, EFI_SECTION_RAW, 0, Section, Size, &AuthenticationStatus);
  }
  ASSERT_EFI_ERROR(Status);
  return Status;
}

// Runs LockHiiVariables whenever the variable-lock protocol is installed. The event must exist
// before it can be registered, and the closing signal covers an installation that came before the
// registration.
EFI_STATUS WatchVariableLock() {
  EFI_EVENT Event = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, LockHiiVariables, nullptr, &Event);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *Registration = nullptr;
  Status = gBS->RegisterProtocolNotify(&gVariableLockProtocolGuid, Event, &Registration);
  ASSERT_EFI_ERROR(Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A lock protocol installed before this driver is served at once.
  return gBS->SignalEvent(Event);
}

}  // namespace

EFI_STATUS PcdstoreInit(IN EFI_HANDLE ImageHandle) {
  VOID *Existing = nullptr;
  // Two instances would each hold their own copy of the settings, so a second one stops before it
  // reads or allocates anything.
  if (!EFI_ERROR(gBS->LocateProtocol(&gPcdProtocolGuid, nullptr, &Existing))) {
    ASSERT_TEXT(false, "&gPcdProtocolGuid already installed in database");
    return EFI_ALREADY_STARTED;
  }
  VOID *Section = nullptr;
  UINTN SectionSize = 0;
  EFI_STATUS Status = ReadOwnSection(ImageHandle, &Section, &SectionSize);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  VOID *PeiDb = nullptr;
  UINTN PeiDbSize = 0;
  VOID *PeiImage = nullptr;
  UINTN PeiImageSize = 0;
  // Both HOBs carry the same GUID and are told apart by order: the first holds the earlier phase's
  // live database, the second the image that is searched for its SKU delta records. Either may be
  // absent, which leaves null and 0 for the loader.
  VOID *Hob = FindNextGuidHob(&gPcdDataBaseHobGuid, LocateHobList());
  if (Hob != nullptr) {
    PeiDb = GetGuidHobData(Hob);
    PeiDbSize = GetGuidHobDataSize(Hob);
    VOID *Built = FindNextGuidHob(&gPcdDataBaseHobGuid, GetNextHob(Hob));
    if (Built != nullptr) {
      PeiImage = GetGuidHobData(Built);
      PeiImageSize = GetGuidHobDataSize(Built);
    }
  }
  Status = PcdLoadDatabases(Section, SectionSize, PeiDb, PeiDbSize, PeiImage, PeiImageSize);
  if (EFI_ERROR(Status)) {
    // Freed only when loading fails. After a successful load mPcdImages still points into the
    // section, and later SKU changes look up their delta records there.
    PoolFree(Section);
    return Status;
  }
  PcdCreateTokenSpaceBuffer();  // on failure enumeration of token spaces tries again, or answers out of resources
  // The callback table has to exist before the protocols are installed, because a caller may
  // register a callback as soon as it can find them.
  Status = PcdCreateCallbackTable();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HANDLE Handle = nullptr;
  Status = PcdInstallProtocols(&Handle);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // A failure here is asserted but not returned: the protocols are already installed and the
  // service goes on without the watch.
  EFI_STATUS Watched = WatchVariableLock();
  ASSERT_EFI_ERROR(Watched);
  return Status;
}
