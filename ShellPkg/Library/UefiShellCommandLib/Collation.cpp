/*
 * Chooses the collation protocol that the shell compares names with. ShellCommandInitCollation
 * reads PlatformLang, and PickCollation takes the first provider that supports that language; the
 * result is shared through gShellCollation.
 */
#include <Internal/ShellPool.h>
#include <Library/ShellCommandLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>

constinit EFI_UNICODE_COLLATION_PROTOCOL *gShellCollation = nullptr;

namespace {

EFI_UNICODE_COLLATION_PROTOCOL *PickCollation(CONST CHAR8 *PlatformLang) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiUnicodeCollation2ProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_UNICODE_COLLATION_PROTOCOL *Picked = nullptr;
  for (UINTN Index = 0; Index < Count && Picked == nullptr; ++Index) {
    EFI_UNICODE_COLLATION_PROTOCOL *Candidate = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(Handles[Index], &gEfiUnicodeCollation2ProtocolGuid,
                                    reinterpret_cast<VOID **>(&Candidate), gImageHandle, nullptr,
                                    EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
      continue;
    }
    // The language list is variadic and ends at the typed NULL. The match is used only as proof of
    // support, so the returned string is freed at once.
    CHAR8 *Best =
        PickBestLanguage(Candidate->SupportedLanguages, PickRfc4646, PlatformLang, static_cast<CHAR8 *>(nullptr));
    if (Best != nullptr) {
      Picked = Candidate;
      PoolFree(Best);
    }
  }
  PoolFree(Handles);
  return Picked;
}

}  // namespace

// A collation once chosen is kept: a later loss of PlatformLang must not fail every command.
EFI_STATUS EFIAPI ShellCommandInitCollation() {
  if (gShellCollation != nullptr) {
    return EFI_SUCCESS;
  }
  CHAR8 *PlatformLang = nullptr;
  // The pointer is tested instead of the returned status: it starts as NULL, and without a
  // language there is nothing to match providers against.
  ReadVariableToPool(u"PlatformLang", &gEfiGlobalVariableGuid, reinterpret_cast<VOID **>(&PlatformLang), nullptr);
  if (PlatformLang == nullptr) {
    return EFI_UNSUPPORTED;
  }
  gShellCollation = PickCollation(PlatformLang);
  PoolFree(PlatformLang);
  return gShellCollation != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}
