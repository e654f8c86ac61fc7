// The form browser's copy of the storage as the image's own record: its element strings, behind a header of
// zeros that the routing protocol takes, turned into the record's bytes and back.
#include <Library/BaseLib.h>
#include <Library/HiiConfigLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiHiiServicesLib.h>

namespace {

constexpr CHAR16 kZeroHeader[] = u"GUID=00000000000000000000000000000000&NAME=0000&PATH=00";
constexpr UINTN kZeroHeaderLength = sizeof(kZeroHeader) / sizeof(CHAR16) - 1;

}  // namespace

VOID EFIAPI HiiReadBrowserBlock(OUT VOID *Block, IN UINTN Size) {
  EFI_STRING Elements = HiiExchangeBrowserResults(nullptr);
  if (Elements == nullptr) {
    return;
  }
  const UINTN Length = kZeroHeaderLength + 1 + StrLen(Elements) + 1;
  auto *Config = static_cast<CHAR16 *>(PoolAllocZero(Length * sizeof(CHAR16)));
  if (Config != nullptr) {
    StrCopyS(Config, Length, kZeroHeader);
    StrAppendS(Config, Length, u"&");
    StrAppendS(Config, Length, Elements);
    EFI_STRING Progress = nullptr;
    gHiiConfigRouting->ConfigToBlock(gHiiConfigRouting, Config, static_cast<UINT8 *>(Block), &Size, &Progress);
    PoolFree(Config);
  }
  PoolFree(Elements);
}

VOID EFIAPI HiiWriteBrowserBlock(IN CONST VOID *Block, IN UINTN Size) {
  CHAR16 Request[kZeroHeaderLength + 40];
  UnicodeFormat(Request, sizeof(Request), u"%s&OFFSET=0&WIDTH=%016LX", kZeroHeader, UINT64(Size));
  EFI_STRING Config = nullptr;
  EFI_STRING Progress = nullptr;
  const EFI_STATUS Status = gHiiConfigRouting->BlockToConfig(
      gHiiConfigRouting, Request, static_cast<const UINT8 *>(Block), Size, &Config, &Progress);
  if (EFI_ERROR(Status) || Config == nullptr) {
    return;
  }
  HiiExchangeBrowserResults(Config + kZeroHeaderLength + 1);
  PoolFree(Config);
}
