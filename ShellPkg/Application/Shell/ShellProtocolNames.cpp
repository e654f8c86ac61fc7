// Names of devices (from the drivers that manage them, else from their device paths) and of GUIDs (from the
// handle-parsing library's tables and the names registered with the shell).
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ShellAliases.h"
#include "ShellProtocolNames.h"

namespace {

// The first name that a driver managing Controller gives it (or its child Child).
CHAR16 *NameFromDrivers(EFI_HANDLE Controller, EFI_HANDLE Child, CONST CHAR8 *Language) {
  UINTN Count = 0;
  EFI_HANDLE *Drivers = nullptr;
  if (EFI_ERROR(HandleParsingMatchRelations(
          nullptr, Controller, HandleRelationDriverBinding | HandleRelationDeviceDriver, &Count, &Drivers))) {
    return nullptr;
  }
  CHAR16 *Name = nullptr;
  for (UINTN Index = 0; Index < Count && Name == nullptr; ++Index) {
    Name = HandleParsingControllerName(Drivers[Index], Controller, Child, Language);
  }
  PoolFree(Drivers);
  return Name;
}

// The device's name from its own drivers, else from the drivers of a parent that made it.
CHAR16 *ComponentName(EFI_HANDLE Device, CONST CHAR8 *Language) {
  CHAR16 *Name = NameFromDrivers(Device, nullptr, Language);
  UINTN Count = 0;
  EFI_HANDLE *Parents = nullptr;
  if (Name != nullptr ||
      EFI_ERROR(HandleParsingMatchRelations(nullptr, Device, HandleRelationParent, &Count, &Parents))) {
    return Name;
  }
  for (UINTN Index = 0; Index < Count && Name == nullptr; ++Index) {
    Name = NameFromDrivers(Parents[Index], Device, Language);
  }
  PoolFree(Parents);
  return Name;
}

EFI_STATUS DevicePathName(EFI_HANDLE Device, CHAR16 **Name) {
  VOID *Path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Device, &gEfiDevicePathProtocolGuid, &Path, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      Path == nullptr) {
    return EFI_NOT_FOUND;
  }
  // A path that cannot be rendered gives no name.
  *Name = FormatDevicePathText(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), TRUE, TRUE);
  return *Name == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI ShellGetDeviceName(IN EFI_HANDLE DeviceHandle, IN EFI_SHELL_DEVICE_NAME_FLAGS Flags,
                                     IN CHAR8 *Language, OUT CHAR16 **BestDeviceName) {
  constexpr EFI_SHELL_DEVICE_NAME_FLAGS kKnown = EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH;
  if (BestDeviceName == nullptr || DeviceHandle == nullptr || (Flags & kKnown) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  *BestDeviceName = nullptr;
  if ((Flags & EFI_DEVICE_NAME_USE_COMPONENT_NAME) != 0) {
    // The driver's string stays the driver's: the caller gets a copy.
    CONST CHAR16 *Name = ComponentName(DeviceHandle, Language);
    if (Name != nullptr) {
      *BestDeviceName = static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Name), Name));
      return *BestDeviceName == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
    }
  }
  if ((Flags & EFI_DEVICE_NAME_USE_DEVICE_PATH) != 0) {
    return DevicePathName(DeviceHandle, BestDeviceName);
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI ShellGetGuidName(IN CONST EFI_GUID *Guid, OUT CONST CHAR16 **GuidName) {
  if (Guid == nullptr || GuidName == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *Name = HandleParsingGuidName(Guid, nullptr);
  if (Name == nullptr || Name[0] == u'\0') {
    if (Name != nullptr) {
      PoolFree(Name);
    }
    return EFI_NOT_FOUND;
  }
  *GuidName = ShellHandOut(Name);
  return *GuidName == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellGetGuidFromName(IN CONST CHAR16 *GuidName, OUT EFI_GUID *Guid) {
  if (GuidName == nullptr || Guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CONST EFI_GUID *Found = nullptr;
  const EFI_STATUS Status = HandleParsingGuidFromName(GuidName, nullptr, &Found);
  if (!EFI_ERROR(Status)) {
    GuidCopy(Guid, Found);
  }
  return Status;
}
