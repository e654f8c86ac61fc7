// The string package of the GUID names, published on the shell's image handle the first time a name is needed
// and withdrawn with the registered names when the shell ends.
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "GuidNameTable.h"
#include "HandleParsingTeardown.h"

namespace {

constinit EFI_HII_HANDLE mHandleParsingHiiHandle = nullptr;

}  // namespace

VOID EFIAPI HandleParsingEnsureHii() {
  if (mHandleParsingHiiHandle == nullptr) {
    mHandleParsingHiiHandle =
        HiiPublishPackageList(&kHandleParsingPackageListGuid, gImageHandle, HandleParsingStringPackages(), nullptr);
    ASSERT_NOT_NULL(mHandleParsingHiiHandle);
  }
}

VOID HandleParsingReleaseNames() {
  if (mHandleParsingHiiHandle != nullptr) {
    HiiUnpublishPackageList(mHandleParsingHiiHandle);
    mHandleParsingHiiHandle = nullptr;
  }
  for (UINTN Index = 0; Index < mGuidNameRegistryCount; ++Index) {
    PoolFree(const_cast<EFI_GUID *>(mGuidNameRegistry[Index].Guid));
  }
  if (mGuidNameRegistry != nullptr) {
    PoolFree(mGuidNameRegistry);
  }
  mGuidNameRegistry = nullptr;
  mGuidNameRegistryCount = 0;
}

EFI_HII_HANDLE EFIAPI HandleParsingHiiHandle() {
  HandleParsingEnsureHii();
  return mHandleParsingHiiHandle;
}
