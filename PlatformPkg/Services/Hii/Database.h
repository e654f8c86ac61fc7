// The members of EFI_HII_DATABASE_PROTOCOL.
#pragma once

#include "HiiInstance.h"

namespace Hii {

// The content of PackageList is stored as parsed packages, with a device path package added if it
// brings none. *Handle is written only on success.
EFI_STATUS EFIAPI NewPackageList(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                 IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList, IN EFI_HANDLE DriverHandle,
                                 OUT EFI_HII_HANDLE *Handle);
// The handle is dead on success, even when a notified function did the removal.
EFI_STATUS EFIAPI RemovePackageList(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE Handle);
EFI_STATUS EFIAPI UpdatePackageList(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE Handle,
                                    IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList);
// PackageGuid must be given for EFI_HII_PACKAGE_TYPE_GUID and be null for other types. Lengths are
// in bytes, not handles.
EFI_STATUS EFIAPI ListPackageLists(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN UINT8 PackageType,
                                   IN CONST EFI_GUID *PackageGuid, IN OUT UINTN *HandleBufferLength,
                                   OUT EFI_HII_HANDLE *Handle);
// A null Handle exports every list, one after another. Calling with a size of 0 and no buffer
// returns the size needed.
EFI_STATUS EFIAPI ExportPackageLists(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE Handle,
                                     IN OUT UINTN *BufferSize, OUT EFI_HII_PACKAGE_LIST_HEADER *Buffer);
EFI_STATUS EFIAPI GetPackageListHandle(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE PackageListHandle,
                                       OUT EFI_HANDLE *DriverHandle);

// This length is a UINT16, unlike the UINTN sizes above, so it cannot describe more than 65535
// bytes.
EFI_STATUS EFIAPI FindKeyboardLayouts(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN OUT UINT16 *KeyGuidBufferLength,
                                      OUT EFI_GUID *KeyGuidBuffer);
EFI_STATUS EFIAPI GetKeyboardLayout(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN CONST EFI_GUID *KeyGuid,
                                    IN OUT UINT16 *KeyboardLayoutLength, OUT EFI_HII_KEYBOARD_LAYOUT *KeyboardLayout);
EFI_STATUS EFIAPI SetKeyboardLayout(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN CONST EFI_GUID *KeyGuid);

// Checks the layouts of a keyboard-layout package.
bool KeyboardPackageValid(const UINT8 *Package, UINTN Size);

// Invalidates every handle given out.
VOID FreeAllLists(HiiInstance &Hii);

}  // namespace Hii
