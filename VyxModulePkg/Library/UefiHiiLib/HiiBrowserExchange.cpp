// The form browser's copy of the image's storage, read and written as element strings without a header.
#include <Library/HiiConfigLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FormBrowser2.h>

namespace {

constinit EFI_FORM_BROWSER2_PROTOCOL *mFormBrowser = nullptr;

EFI_FORM_BROWSER2_PROTOCOL *FormBrowser() {
  if (mFormBrowser == nullptr) {
    VOID *Interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiFormBrowser2ProtocolGuid, nullptr, &Interface))) {
      mFormBrowser = static_cast<EFI_FORM_BROWSER2_PROTOCOL *>(Interface);
    }
  }
  return mFormBrowser;
}

}  // namespace

EFI_STRING EFIAPI HiiExchangeBrowserResults(IN CONST CHAR16 *ResultsData OPTIONAL) {
  EFI_FORM_BROWSER2_PROTOCOL *Browser = FormBrowser();
  if (Browser == nullptr) {
    return nullptr;
  }
  if (ResultsData != nullptr) {
    UINTN Size = 0;
    const EFI_STATUS Status = Browser->BrowserCallback(Browser, &Size, const_cast<CHAR16 *>(ResultsData), FALSE,
                                                       &gHiiConfigVarStoreGuid, gHiiConfigVarStoreName);
    return EFI_ERROR(Status) ? nullptr : const_cast<CHAR16 *>(ResultsData);
  }
  CHAR16 Scratch = 0;
  UINTN Size = 0;
  EFI_STATUS Status =
      Browser->BrowserCallback(Browser, &Size, &Scratch, TRUE, &gHiiConfigVarStoreGuid, gHiiConfigVarStoreName);
  if (Status == EFI_SUCCESS) {
    return static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  auto *Results = static_cast<CHAR16 *>(PoolAllocZero(Size + sizeof(CHAR16)));
  if (Results == nullptr) {
    return nullptr;
  }
  Status = Browser->BrowserCallback(Browser, &Size, Results, TRUE, &gHiiConfigVarStoreGuid, gHiiConfigVarStoreName);
  if (EFI_ERROR(Status)) {
    PoolFree(Results);
    return nullptr;
  }
  return Results;
}
