// Adds the DXE services table and a HOB list to the configuration table where the firmware has none (the
// start-up of the Shell and of the boot menu requires both), then the HII services, the decompress protocol,
// the form browser, CPU I/O (over the memory map's RAM), the ACPI table protocol (over the firmware's ACPI
// tables, on a machine that has them) and the SMBIOS protocol (over the firmware's SMBIOS table) where the
// firmware lacks them, and our FAT file system on the block devices.
#include <AcpiTableService.h>
#include <CpuIoService.h>
#include <DecompressService.h>
#include <DxeServicesTable.h>
#include <ComplementFat.h>
#include <ComplementHii.h>
#include <FormBrowserService.h>
#include <HobListBuilder.h>
#include <SmbiosService.h>
#include <Guid/HobList.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/AcpiTable.h>
#include <Protocol/FormBrowser2.h>
#include <Protocol/Smbios.h>

EFI_STATUS EFIAPI ComplementEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

bool HasTable(EFI_GUID *Guid) {
  VOID *Table = nullptr;
  return !EFI_ERROR(FindConfigurationTable(Guid, &Table)) && Table != nullptr;
}

EFI_STATUS AddDxeServicesTable() {
  if (HasTable(&gEfiDxeServicesTableGuid)) {
    return EFI_SUCCESS;
  }
  return gBS->InstallConfigurationTable(&gEfiDxeServicesTableGuid, PlatformDxeServicesTable(gBS));
}

// The smallest valid list: what this firmware handed over is not known, so the list names no resources.
EFI_STATUS AddHobList() {
  if (HasTable(&gEfiHobListGuid)) {
    return EFI_SUCCESS;
  }
  const UINTN Size = HobListSize(nullptr, 0);
  VOID *HobList = PoolAlloc(Size);  // pool memory is 8-byte aligned
  if (HobList == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = HobListBuild(HobList, Size, BOOT_WITH_FULL_CONFIGURATION, nullptr, 0);
  if (!EFI_ERROR(Status)) {
    Status = gBS->InstallConfigurationTable(&gEfiHobListGuid, HobList);
  }
  if (EFI_ERROR(Status)) {
    PoolFree(HobList);
  }
  return Status;
}

// Installs a service on a new handle where the firmware has no protocol of its kind.
template <typename Install>
EFI_STATUS AddIfMissing(EFI_GUID *Guid, Install &&InstallService) {
  VOID *Present = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(Guid, nullptr, &Present))) {
    return EFI_SUCCESS;
  }
  EFI_HANDLE Handle = nullptr;
  return InstallService(&Handle);
}

}  // namespace

EFI_STATUS EFIAPI ComplementEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  DebugSerialPortSetup();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);

  EFI_STATUS Status = AddDxeServicesTable();
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the DXE services table: %r\n", Status);
    return Status;
  }
  // A driver whose entry fails is unloaded, and the table now points into this image: from here on a
  // failure is reported on the debug port and the image stays for what it did install.
  Status = AddHobList();
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the HOB list: %r\n", Status);
  }
  Status = ComplementHiiServices(SystemTable);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot complete the HII services: %r\n", Status);
  }
  Status = AddIfMissing(&gEfiDecompressProtocolGuid, [](EFI_HANDLE *Handle) { return DecompressInstall(gBS, Handle); });
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the decompress protocol: %r\n", Status);
  }
  // The form browser draws through whichever display engine is loaded later; it needs the HII services first.
  Status = AddIfMissing(&gEfiFormBrowser2ProtocolGuid,
                        [SystemTable](EFI_HANDLE *Handle) { return FormBrowserInstall(SystemTable, Handle); });
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the form browser: %r\n", Status);
  }
  Status = AddIfMissing(&gEfiCpuIo2ProtocolGuid, [](EFI_HANDLE *Handle) { return CpuIoInstall(gBS, Handle); });
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add CPU I/O: %r\n", Status);
  }
  Status = AddIfMissing(&gEfiAcpiTableProtocolGuid,
                        [SystemTable](EFI_HANDLE *Handle) { return AcpiTableProtocolInstall(SystemTable, Handle); });
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the ACPI table protocol: %r\n", Status);
  }
  Status = AddIfMissing(&gEfiSmbiosProtocolGuid,
                        [SystemTable](EFI_HANDLE *Handle) { return SmbiosProtocolInstall(SystemTable, Handle); });
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the SMBIOS protocol: %r\n", Status);
  }
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  Status = ComplementFatInstall(ImageHandle);
  if (EFI_ERROR(Status)) {
    DEBUG_MSG(DebugLevelError, "Complement: cannot add the FAT file system driver: %r\n", Status);
  }
  return EFI_SUCCESS;
}
