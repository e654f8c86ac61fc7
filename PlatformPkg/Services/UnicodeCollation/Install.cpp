#include <UnicodeCollationService.h>

#include "Collation.h"

namespace {

// The table holds no state, so every machine can share one; the language text is never written.
constinit CHAR8 kLanguages[] = "en";
constinit EFI_UNICODE_COLLATION_PROTOCOL kCollation = {Collation::StriColl, Collation::MetaiMatch, Collation::StrLwr,
                                                       Collation::StrUpr,   Collation::FatToStr,   Collation::StrToFat,
                                                       kLanguages};

}  // namespace

EFI_STATUS UnicodeCollationInstall(IN EFI_BOOT_SERVICES *BootServices, OUT EFI_HANDLE *Handle) {
  if (BootServices == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Handle = nullptr;
  return BootServices->InstallProtocolInterface(Handle, &gEfiUnicodeCollation2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                                &kCollation);
}
