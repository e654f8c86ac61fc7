// The string package of the GUID names, published on the shell's image handle the first time a name is needed.
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "GuidNameTable.h"

namespace {

constinit EFI_HII_HANDLE mHandleParsingHiiHandle = nullptr;

}  // namespace

VOID EFIAPI HandleParsingEnsureHii() {
  if (mHandleParsingHiiHandle == nullptr) {
    mHandleParsingHiiHandle = HiiPublishPackageList(&kHandleParsingPackageListGuid, gImageHandle,
                                                    HandleParsingStringPackages(), nullptr);
    ASSERT_NOT_NULL(mHandleParsingHiiHandle);
  }
}

EFI_HII_HANDLE EFIAPI HandleParsingHiiHandle() {
  HandleParsingEnsureHii();
  return mHandleParsingHiiHandle;
}
