// What the parts of drvcfg share: the older configuration protocol's walk and the HII package-list files.
#pragma once

#include <Protocol/DriverConfiguration2.h>
#include <Protocol/HiiDatabase.h>

#include "Driver1Commands.h"

// One of the library's messages at the cursor.
VOID DrvcfgPrint(IN EFI_STRING_ID Id, auto... Arguments) {
  ShellPrintHiiAt(-1, -1, nullptr, Id, gShellDriver1HiiHandle, Arguments...);
}

SHELL_STATUS DrvcfgLegacyConfigure(IN CONST CHAR8 *Language OPTIONAL, IN BOOLEAN ForceDefaults, IN UINT32 DefaultType,
                                   IN BOOLEAN AllChildren, IN BOOLEAN ValidateOptions, IN BOOLEAN SetOptions,
                                   IN EFI_HANDLE DriverImageHandle OPTIONAL, IN EFI_HANDLE DeviceHandle OPTIONAL,
                                   IN EFI_HANDLE ChildHandle OPTIONAL);
// Prints and carries out what the driver asked for; EFI_INVALID_PARAMETER for an unknown request.
EFI_STATUS DrvcfgProcessAction(IN EFI_HANDLE DriverImageHandle, IN EFI_HANDLE ControllerHandle,
                               IN EFI_HANDLE ChildHandle OPTIONAL, IN EFI_DRIVER_CONFIGURATION_ACTION_REQUIRED Action);

// The HII handle whose package lists name Handle's device path; NULL (all lists) for a NULL Handle.
EFI_STATUS DrvcfgHiiHandleFromHandle(IN EFI_HANDLE Handle OPTIONAL, OUT EFI_HII_HANDLE *HiiHandle,
                                     IN EFI_HII_DATABASE_PROTOCOL *HiiDatabase);
EFI_STATUS DrvcfgFindHiiHandleByPath(IN CONST EFI_DEVICE_PATH_PROTOCOL *DevPath1, OUT EFI_HII_HANDLE *HiiHandle,
                                     IN EFI_HII_DATABASE_PROTOCOL *HiiDb);

// -o and -i: the package lists of Handle (all for NULL) into File, and File's lists back into the database.
SHELL_STATUS DrvcfgExport(IN EFI_HANDLE Handle OPTIONAL, IN CONST CHAR16 *File);
SHELL_STATUS DrvcfgImport(IN EFI_HANDLE Handle OPTIONAL, IN CONST CHAR16 *File);
