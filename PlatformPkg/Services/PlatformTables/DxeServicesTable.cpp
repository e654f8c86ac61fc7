/*
 * Supplies one static table whose entries ignore their arguments and return a fixed status.
 */
#include "DxeServicesTable.h"

namespace {

// The argument types are deduced from each slot's function pointer type, so one template fits them
// all.
template <typename... Args>
EFI_STATUS EFIAPI Unsupported(Args...) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI NothingToDispatch() {
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI NoSuchFile(IN EFI_HANDLE, IN CONST EFI_GUID *) {
  return EFI_NOT_FOUND;
}

constinit EFI_DXE_SERVICES mDxeServices = {
    {DXE_SERVICES_SIGNATURE, DXE_SERVICES_REVISION, sizeof(EFI_DXE_SERVICES), 0, 0},
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    Unsupported,
    NothingToDispatch,
    NoSuchFile,
    NoSuchFile,
    Unsupported,
    Unsupported,
};

}  // namespace

EFI_DXE_SERVICES *PlatformDxeServicesTable(IN EFI_BOOT_SERVICES *BootServices) {
  // The CRC is taken while its own field is still zero. If the calculation fails the field stays
  // zero, and the next call tries again.
  if (mDxeServices.Hdr.CRC32 == 0) {
    UINT32 Crc = 0;
    if (!EFI_ERROR(BootServices->CalculateCrc32(&mDxeServices, sizeof(mDxeServices), &Crc))) {
      mDxeServices.Hdr.CRC32 = Crc;
    }
  }
  return &mDxeServices;
}
