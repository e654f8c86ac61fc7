// Package lists in and out of the database's records.
#pragma once

#include <Library/HiiPackageBuilder/ByteWriter.h>

#include "HiiInstance.h"

namespace Hii {

// Checks a package list and copies its packages (all but the end package) into Packages.
EFI_STATUS ParsePackages(const Pool &P, const EFI_HII_PACKAGE_LIST_HEADER *List, PoolArray<Package> &Packages);
// Adds a device-path package for a driver handle that carries a device path.
EFI_STATUS AddDevicePathPackage(const Pool &P, EFI_HANDLE DriverHandle, PoolArray<Package> &Packages);

VOID FreePackage(const Pool &P, Package &Item);
VOID FreePackages(const Pool &P, PoolArray<Package> &Packages);

VOID WritePackage(const Package &Item, HiiBuild::ByteWriter &Writer);
// The list in the binary layout: header, packages, end package.
VOID WriteList(const PackageListRecord &List, HiiBuild::ByteWriter &Writer);

// The GUID of a GUID package; NULL for other packages.
const EFI_GUID *PackageGuidOf(const Package &Item);
// Same type, and for GUID packages the same GUID: the unit in which updates replace packages.
bool SamePackageKind(const Package &A, const Package &B);

}  // namespace Hii
