/*
 * Fills the global HII protocol pointers from the boot services while the library is constructed.
 * String, database and configuration routing count as required, and the constructor returns the
 * first failure among them. Font and image failures are ignored, so their pointers need a test
 * before use.
 */
#include <Library/UefiHiiServicesLib.h>
#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>

constinit EFI_HII_STRING_PROTOCOL *gHiiString = nullptr;
constinit EFI_HII_DATABASE_PROTOCOL *gHiiDatabase = nullptr;
constinit EFI_HII_CONFIG_ROUTING_PROTOCOL *gHiiConfigRouting = nullptr;
constinit EFI_HII_FONT_PROTOCOL *gHiiFont = nullptr;
constinit EFI_HII_IMAGE_PROTOCOL *gHiiImage = nullptr;

namespace {

template <typename Protocol>
EFI_STATUS Locate(EFI_GUID *Guid, Protocol **Interface) {
  // LocateProtocol writes through a VOID pointer, so a local takes the answer and is then
  // converted to the protocol's type.
  VOID *Found = nullptr;
  const EFI_STATUS Status = gBS->LocateProtocol(Guid, nullptr, &Found);
  *Interface = EFI_ERROR(Status) ? nullptr : static_cast<Protocol *>(Found);
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI UefiHiiServicesLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  (void)SystemTable;
  // Initializers run from left to right, and a failed lookup does not stop the ones after it.
  const EFI_STATUS Required[] = {Locate(&gEfiHiiStringProtocolGuid, &gHiiString),
                                 Locate(&gEfiHiiDatabaseProtocolGuid, &gHiiDatabase),
                                 Locate(&gEfiHiiConfigRoutingProtocolGuid, &gHiiConfigRouting)};
  EFI_STATUS First = EFI_SUCCESS;
  for (const EFI_STATUS Status : Required) {
    ASSERT_EFI_ERROR(Status);
    if (EFI_ERROR(Status) && !EFI_ERROR(First)) {
      First = Status;
    }
  }
  // The optional ones may stay NULL.
  Locate(&gEfiHiiFontProtocolGuid, &gHiiFont);
  Locate(&gEfiHiiImageProtocolGuid, &gHiiImage);
  return First;
}
