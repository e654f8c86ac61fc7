// The form browser's copy of the image's storage, read and written as element strings without a header.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Protocol/FormBrowser2.h>

namespace {

// Moves the form browser's copy of the storage in and out, either as element strings or as a raw
// block. The exchange function talks to the browser, and the two block functions build on it,
// using the routing protocol to convert between strings and bytes. That protocol needs a header
// which the browser's strings lack, so reading puts the zero header in front and writing cuts it
// off again. The browser protocol is located on first use and its pointer is then shared.
constinit EFI_FORM_BROWSER2_PROTOCOL *mFormBrowser = nullptr;

// The header that makes the browser's elements a configuration string the routing protocol takes.
constexpr CHAR16 kZeroHeader[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";
constexpr UINTN kZeroHeaderLength = sizeof(kZeroHeader) / sizeof(CHAR16) - 1;

// A failed lookup is not remembered, so a later call tries again.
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

// Null reads and anything else writes. A read gives a pool string that the caller frees; a write
// gives back the caller's own pointer, merely as a sign of success.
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
  // A size of zero makes the browser report the size it needs without writing a result.
  CHAR16 Scratch = 0;
  UINTN Size = 0;
  EFI_STATUS Status =
      Browser->BrowserCallback(Browser, &Size, &Scratch, TRUE, &gHiiConfigVarStoreGuid, gHiiConfigVarStoreName);
  // Success at size zero means there are no elements. An allocated empty string keeps null for
  // failures and can be freed like any other result.
  if (Status == EFI_SUCCESS) {
    return static_cast<CHAR16 *>(PoolAllocZero(sizeof(CHAR16)));
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  // The extra zeroed character terminates the string whatever the browser writes.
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

EFI_STATUS EFIAPI HiiReadBrowserBlock(OUT VOID *Block, IN UINTN Size) {
  EFI_STRING Elements = HiiExchangeBrowserResults(nullptr);
  if (Elements == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The two ones are the joining '&' and the terminator.
  const UINTN Length = kZeroHeaderLength + 1 + StrLen(Elements) + 1;
  auto *Config = static_cast<CHAR16 *>(PoolAllocZero(Length * sizeof(CHAR16)));
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Config != nullptr) {
    StrCopyS(Config, Length, kZeroHeader);
    StrAppendS(Config, Length, u"&");
    StrAppendS(Config, Length, Elements);
    EFI_STRING Progress = nullptr;
    Status = gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Config, static_cast<UINT8 *>(Block), &Size, &Progress);
    ZeroMem(Config, Length * sizeof(CHAR16));  // the storage may hold secrets
    PoolFree(Config);
  }
  ZeroMem(Elements, StrLen(Elements) * sizeof(CHAR16));
  PoolFree(Elements);
  return Status;
}

EFI_STATUS EFIAPI HiiWriteBrowserBlock(IN CONST VOID *Block, IN UINTN Size) {
  // The text after the header takes 9 characters for the offset, 7 for the width's name, 16 digits
  // and a terminator, 33 in all, so 40 are enough.
  CHAR16 Request[kZeroHeaderLength + 40];
  UnicodeFormat(Request, sizeof(Request), u"%s&OFFSET=0&WIDTH=%016LX", kZeroHeader, UINT64(Size));
  EFI_STRING Config = nullptr;
  EFI_STRING Progress = nullptr;
  EFI_STATUS Status = gHiiConfigRouting->BlockToConfig(gHiiConfigRouting, Request, static_cast<const UINT8 *>(Block),
                                                       Size, &Config, &Progress);
  if (EFI_ERROR(Status) || Config == nullptr) {
    return EFI_ERROR(Status) ? Status : EFI_OUT_OF_RESOURCES;
  }
  // The result points into Config, so it is only tested for null and Config is freed afterwards.
  if (HiiExchangeBrowserResults(Config + kZeroHeaderLength + 1) == nullptr) {
    Status = EFI_NOT_FOUND;
  }
  PoolFree(Config);
  return Status;
}
