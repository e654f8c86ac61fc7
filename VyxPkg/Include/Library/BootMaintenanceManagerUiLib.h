// The boot maintenance pages of the boot menu: the boot time-out and BootNext, boot and driver options added,
// deleted and reordered, Boot From File, the console devices, serial terminals and console mode, kept in the
// BmmData record the form browser edits and committed to the variables.
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gBootMaintenanceFormSetGuid = {
    0x642237c7, 0x35d4, 0x472d, {0x83, 0x65, 0x12, 0xe0, 0xcc, 0xf2, 0x7a, 0x22}};
// Form sets of this class are listed on the main page.
inline constinit EFI_GUID gBootMaintListedClassGuid = {
    0xb2dedc91, 0xd59f, 0x48d2, {0x89, 0x8a, 0x12, 0x49, 0x0c, 0x74, 0xa4, 0xe0}};

EFI_STATUS EFIAPI BootMaintenanceManagerUiLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI BootMaintenanceManagerUiLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
