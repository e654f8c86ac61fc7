// Package lists built from length-prefixed blobs, added to and removed from the HII database.
#include <Library/HiiLib.h>
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiHiiServicesLib.h>

namespace {

// Joins the packages of several blobs into one package list, registers it with the HII database
// and removes it again by handle. Publishing walks the null-terminated arguments twice, once to
// add up the sizes and once to copy, and restarts the argument list in between. The list is laid
// out as header, packages and end package, and is only a temporary copy.
constexpr UINTN BlobLengthSize = sizeof(UINT32);
constexpr UINTN ListHeaderSize = sizeof(EFI_GUID) + sizeof(UINT32);
// An end package is a bare header, so its length of 4 counts just these bytes.
constexpr UINT8 EndPackage[] = {0x04, 0x00, 0x00, EFI_HII_PACKAGE_END};

// The package bytes of the blobs together, or 0 when any blob is shorter than its own length field.
UINTN PackagesSize(VA_LIST &Blobs) {
  UINTN Total = 0;
  for (auto *Blob = VA_ARG(Blobs, CONST UINT8 *); Blob != nullptr; Blob = VA_ARG(Blobs, CONST UINT8 *)) {
    const UINT32 Length = UnalignedRead32(Blob);
    ASSERT(Length >= BlobLengthSize);
    if (Length < BlobLengthSize) {
      return 0;
    }
    // A blob's length counts its own field, so a blob of 24 bytes adds 20.
    Total += Length - BlobLengthSize;
  }
  return Total;
}

VOID AppendPackages(UINT8 *Cursor, VA_LIST &Blobs) {
  for (auto *Blob = VA_ARG(Blobs, CONST UINT8 *); Blob != nullptr; Blob = VA_ARG(Blobs, CONST UINT8 *)) {
    // This cannot wrap, because publishing stops before this pass when PackagesSize meets a length
    // below 4.
    const UINTN Size = UnalignedRead32(Blob) - BlobLengthSize;
    CopyMem(Cursor, Blob + BlobLengthSize, Size);
    Cursor += Size;
  }
  CopyMem(Cursor, EndPackage, sizeof(EndPackage));
}

}  // namespace

EFI_HII_HANDLE EFIAPI HiiPublishPackageList(IN CONST EFI_GUID *PackageListGuid, IN EFI_HANDLE DeviceHandle OPTIONAL,
                                            ...) {
  ASSERT_NOT_NULL(PackageListGuid);
  VA_LIST Blobs;
  VA_START(Blobs, DeviceHandle);
  const UINTN Packages = PackagesSize(Blobs);
  VA_END(Blobs);
  // Zero covers an empty argument list, blobs without packages and a bad length alike.
  if (Packages == 0) {
    return nullptr;
  }
  // Blobs of 104 and 54 bytes give 20 + (100 + 50) + 4 = 174.
  const UINTN ListSize = ListHeaderSize + Packages + sizeof(EndPackage);
  auto *List = static_cast<UINT8 *>(PoolAllocZero(ListSize));
  if (List == nullptr) {
    return nullptr;
  }
  CopyMem(List, PackageListGuid, sizeof(EFI_GUID));
  UnalignedWrite32(List + sizeof(EFI_GUID), UINT32(ListSize));
  VA_START(Blobs, DeviceHandle);
  AppendPackages(List + ListHeaderSize, Blobs);
  VA_END(Blobs);

  EFI_HII_HANDLE Handle = nullptr;
  if (EFI_ERROR(gHiiDatabase->NewPackageList(gHiiDatabase, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER *>(List),
                                             DeviceHandle, &Handle))) {
    Handle = nullptr;
  }
  // The database keeps its own copy, so the list is freed on success as well.
  PoolFree(List);
  return Handle;
}

// The handle must not be used after this call.
VOID EFIAPI HiiUnpublishPackageList(IN EFI_HII_HANDLE HiiHandle) {
  ASSERT_NOT_NULL(HiiHandle);
  const EFI_STATUS Status = gHiiDatabase->RemovePackageList(gHiiDatabase, HiiHandle);
  ASSERT_EFI_ERROR(Status);
}
