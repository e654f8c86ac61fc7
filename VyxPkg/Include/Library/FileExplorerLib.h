// The file explorer of the boot menu: the user walks the file systems and picks a file.
#pragma once

#include <Uefi.h>
#include <Protocol/DevicePath.h>

inline constinit EFI_GUID gFileExplorerFormSetGuid = {
    0xfe561596, 0xe6bf, 0x41a6, {0x83, 0x76, 0xc7, 0x2b, 0x71, 0x98, 0x74, 0xd0}};

// Answers TRUE when the chosen path ends the choice.
using CHOOSE_HANDLER = BOOLEAN (*)(EFI_DEVICE_PATH_PROTOCOL *FilePath);

EFI_STATUS EFIAPI FileExplorerLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI FileExplorerLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Shows the volumes and lets the user walk into directories; *File receives the last path chosen (a new pool
// path the caller frees, NULL when none). Only files of the ".efi" kind, and files without a kind, are shown.
EFI_STATUS EFIAPI PickFile(IN CHOOSE_HANDLER Handler OPTIONAL, OUT EFI_DEVICE_PATH_PROTOCOL **File OPTIONAL);
// Path from a volume's root joined with Name, "." and ".." folded; NULL when it cannot be made.
CHAR16 *EFIAPI AppendFileName(IN CONST CHAR16 *Path, IN CONST CHAR16 *Name);
