// A whole package list (GUID, length, packages, end package) from package blobs, for the places that
// hand a list to the HII database directly.
#pragma once

#include "Library/HiiPackageBuilder/ByteWriter.h"
#include "Uefi/UefiInternalFormRepresentation.h"

namespace HiiBuild {

template <const EFI_GUID &Guid, const auto &...Blobs>
consteval auto PackageList() {
  constexpr auto Emit = [](ByteWriter &Writer) {
    Writer.Guid(Guid);
    Writer.U32(0);
    (Writer.Bytes(Blobs.Bytes + sizeof(UINT32), Blobs.Size - sizeof(UINT32)), ...);
    Writer.U32(UINT32(sizeof(EFI_HII_PACKAGE_HEADER)) | (UINT32(EFI_HII_PACKAGE_END) << 24));
    Writer.Patch(OFFSET_OF(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), UINT32(Writer.Size()));
  };
  return Emitted<Emit>();
}

}  // namespace HiiBuild
