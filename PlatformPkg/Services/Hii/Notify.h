// Package notifications: registration and the calls made when packages come, go or are exported.
#pragma once

#include "HiiInstance.h"

namespace Hii {

EFI_STATUS EFIAPI RegisterPackageNotify(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN UINT8 PackageType,
                                        IN CONST EFI_GUID *PackageGuid, IN EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                        IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType, OUT EFI_HANDLE *NotifyHandle);
EFI_STATUS EFIAPI UnregisterPackageNotify(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HANDLE NotificationHandle);

// Calls every function registered for NotifyType and the package's kind.
VOID NotifyPackage(HiiInstance &Hii, const Package &Item, EFI_HII_HANDLE Handle,
                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);
// The same for the packages of a list from index From on, for as long as the list and its packages last.
VOID NotifyListPackages(HiiInstance &Hii, EFI_HII_HANDLE Handle, UINTN From, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);
VOID FreeNotifications(HiiInstance &Hii);

}  // namespace Hii
