/*
 * Turns binary package lists into Package records and back. Reading walks the list by the length
 * in each package header; string packages are parsed into a StringPackage, while others are copied
 * as bytes. Writing goes through a ByteWriter, so the same functions can measure a package or emit
 * it. Each record owns its pool memory, and a parse that fails releases what it had gathered
 * before returning.
 */
#include "PackageStore.h"

#include <Protocol/DevicePath.h>

#include "StringPackageModel.h"

namespace Hii {
namespace {

UINT32 ReadU32(const UINT8 *At) {
  return UINT32(At[0]) | (UINT32(At[1]) << 8) | (UINT32(At[2]) << 16) | (UINT32(At[3]) << 24);
}

EFI_STATUS AddPackage(const Pool &P, const UINT8 *Bytes, UINTN Size, PoolArray<Package> &Packages) {
  // A package header is one little-endian 32-bit word with the length in the low 24 bits and the
  // type in the top 8, so byte 3 is the type.
  Package Item = {Bytes[3], {nullptr, 0}, nullptr};
  if (Item.Type == EFI_HII_PACKAGE_STRINGS) {
    const EFI_STATUS Status = StringPackageParse(P, Bytes, Size, &Item.Strings);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  } else {
    // PackageGuidOf reads the GUID without checking the size, so a GUID package too short to hold
    // one must not get into the records.
    if (Item.Type == EFI_HII_PACKAGE_TYPE_GUID && Size < sizeof(EFI_HII_GUID_PACKAGE_HDR)) {
      return EFI_INVALID_PARAMETER;
    }
    Item.Raw = {static_cast<UINT8 *>(P.Duplicate(Bytes, Size)), Size};
    if (Item.Raw.Bytes == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  if (!Packages.Append(P, Item)) {
    // The array did not take the item, so its memory is still owned here.
    FreePackage(P, Item);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// The size of a device path up to and including its end node, or 0 when a node is malformed.
UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *Node = reinterpret_cast<const UINT8 *>(Path);
  UINTN Size = 0;
  while (true) {
    const UINTN Length = UINTN(Node[Size + 2]) | (UINTN(Node[Size + 3]) << 8);
    // A length below the node header is malformed, and a length of zero would keep the walk on the
    // same node for ever.
    if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return 0;
    }
    const bool End = Node[Size] == END_DEVICE_PATH_TYPE && Node[Size + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    Size += Length;
    if (End) {
      return Size;
    }
  }
}

}  // namespace

EFI_STATUS ParsePackages(const Pool &P, const EFI_HII_PACKAGE_LIST_HEADER *List, PoolArray<Package> &Packages) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(List);
  const UINTN Size = List->PackageLength;
  // The smallest list is its 20-byte header and a 4-byte end package, 24 bytes in all.
  if (Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof(EFI_HII_PACKAGE_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  // Success comes only from meeting the end package. Running out of bytes and a bad package length
  // both leave the loop for the error return below it.
  for (UINTN At = sizeof(EFI_HII_PACKAGE_LIST_HEADER); At + sizeof(EFI_HII_PACKAGE_HEADER) <= Size;) {
    // A header word of 0x02000030 gives length 0x30 and type 2.
    const UINTN Length = ReadU32(Bytes + At) & 0xFFFFFF;
    const UINT8 Type = Bytes[At + 3];
    if (Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > Size - At) {
      break;
    }
    // Bytes between the end package and PackageLength are ignored.
    if (Type == EFI_HII_PACKAGE_END) {
      return EFI_SUCCESS;
    }
    const EFI_STATUS Status = AddPackage(P, Bytes + At, Length, Packages);
    if (EFI_ERROR(Status)) {
      // This empties the whole array, including anything it held before the call, so callers
      // should pass an empty one.
      FreePackages(P, Packages);
      return Status;
    }
    At += Length;
  }
  FreePackages(P, Packages);
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS AddDevicePathPackage(const Pool &P, EFI_HANDLE DriverHandle, PoolArray<Package> &Packages) {
  VOID *Interface = nullptr;
  // A driver without a device path is no error: the list simply gets no such package.
  if (DriverHandle == nullptr ||
      EFI_ERROR(P.BootServices()->HandleProtocol(DriverHandle, &gEfiDevicePathProtocolGuid, &Interface))) {
    return EFI_SUCCESS;
  }
  const UINTN PathSize = DevicePathSize(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Interface));
  // The package length has only 24 bits and must cover the 4-byte header too, so the path may take
  // at most 0xFFFFFB bytes.
  if (PathSize == 0 || PathSize > 0xFFFFFF - sizeof(EFI_HII_PACKAGE_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Size = sizeof(EFI_HII_PACKAGE_HEADER) + PathSize;
  Package Item = {EFI_HII_PACKAGE_DEVICE_PATH, {static_cast<UINT8 *>(P.Allocate(Size)), Size}, nullptr};
  if (Item.Raw.Bytes == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // For a path of 28 bytes, Size is 32, so the low 24 bits hold 0x20 and the top byte holds the
  // type.
  const UINT32 Header = UINT32(Size) | (UINT32(EFI_HII_PACKAGE_DEVICE_PATH) << 24);
  P.Copy(Item.Raw.Bytes, &Header, sizeof(Header));
  P.Copy(Item.Raw.Bytes + sizeof(Header), Interface, PathSize);
  if (!Packages.Append(P, Item)) {
    FreePackage(P, Item);
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// A record uses either Strings or Raw, and the unused one is null. Clearing the item afterwards
// leaves no pointer to freed memory.
VOID FreePackage(const Pool &P, Package &Item) {
  StringPackageFree(P, Item.Strings);
  P.Free(Item.Raw.Bytes);
  Item = {};
}

VOID FreePackages(const Pool &P, PoolArray<Package> &Packages) {
  for (Package &Item : Packages) {
    FreePackage(P, Item);
  }
  Packages.Release(P);
}

VOID WritePackage(const Package &Item, HiiBuild::ByteWriter &Writer) {
  if (Item.Strings != nullptr) {
    StringPackageWrite(*Item.Strings, Writer);
  } else {
    Writer.Bytes(Item.Raw.Bytes, Item.Raw.Size);
  }
}

VOID WriteList(const PackageListRecord &List, HiiBuild::ByteWriter &Writer) {
  // The list header carries the total length ahead of the packages, so they are measured first.
  // Packages of 100 bytes give 20 + 100 + 4 = 124.
  HiiBuild::ByteWriter Counter;
  for (const Package &Item : List.Packages) {
    WritePackage(Item, Counter);
  }
  Writer.Guid(List.Guid);
  Writer.U32(UINT32(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + Counter.Size() + sizeof(EFI_HII_PACKAGE_HEADER)));
  for (const Package &Item : List.Packages) {
    WritePackage(Item, Writer);
  }
  Writer.U32(UINT32(sizeof(EFI_HII_PACKAGE_HEADER)) | (UINT32(EFI_HII_PACKAGE_END) << 24));
}

// The pointer aims into the package's own bytes, so a GUID needed after the package may change
// must be copied, as NotifyPackage does.
const EFI_GUID *PackageGuidOf(const Package &Item) {
  if (Item.Type != EFI_HII_PACKAGE_TYPE_GUID) {
    return nullptr;
  }
  return reinterpret_cast<const EFI_GUID *>(Item.Raw.Bytes + sizeof(EFI_HII_PACKAGE_HEADER));
}

bool SamePackageKind(const Package &A, const Package &B) {
  if (A.Type != B.Type) {
    return false;
  }
  return A.Type != EFI_HII_PACKAGE_TYPE_GUID || GuidEquals(PackageGuidOf(A), PackageGuidOf(B));
}

}  // namespace Hii
