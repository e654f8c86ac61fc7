// The boot menu's way to the platform's configuration database.
#include <Library/DebugLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Pcd.h>

namespace {

// Looks up the PCD protocol on first use and hands out the kept pointer afterwards. A failed
// lookup asserts and leaves nothing kept, so a later call tries again.
constinit PCD_PROTOCOL *mPcd = nullptr;

}  // namespace

PCD_PROTOCOL *EFIAPI PcdServiceProtocol() {
  if (mPcd == nullptr) {
    const EFI_STATUS Status = gBS->LocateProtocol(&gPcdProtocolGuid, nullptr, reinterpret_cast<VOID **>(&mPcd));
    ASSERT_EFI_ERROR(Status);
    ASSERT_TEXT(mPcd != nullptr, "mPcd != ((void *) 0)");
  }
  return mPcd;
}
