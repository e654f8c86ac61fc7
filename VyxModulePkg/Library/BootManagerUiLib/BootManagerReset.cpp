// A reset the form browser holds pending: the user is told and the machine resets once ENTER is pressed.
#include <Library/BootManagerUiLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/FormBrowserExtension.h>

VOID EFIAPI ResetAfterEnter() {
  EFI_INPUT_KEY Key{};
  do {
    ShowConsolePopUp(EFI_LIGHTGRAY | EFI_BACKGROUND_BLUE, &Key, u"Configuration changed. Reset to apply it Now.",
                     u"Press ENTER to reset", static_cast<const CHAR16 *>(nullptr));
  } while (Key.UnicodeChar != CHAR_CARRIAGE_RETURN);
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}

VOID EFIAPI ResetIfTheBrowserNeedsIt() {
  FORM_BROWSER_EXTENSION_PROTOCOL *Extension = nullptr;
  if (!EFI_ERROR(
          gBS->LocateProtocol(&gFormBrowserExtensionProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Extension))) &&
      Extension->NeedsReset()) {
    ResetAfterEnter();
  }
}
