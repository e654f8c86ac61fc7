// The engine's protocol members and its image-wide state.
#pragma once

#include <Protocol/FormDisplay.h>
#include <Protocol/HiiPopup.h>

EFI_STATUS EFIAPI RunForm(IN FORM_DISPLAY_FORM_DATA *Form, OUT FORM_DISPLAY_USER_INPUT *Input);
VOID EFIAPI EndDisplay(VOID);
UINTN EFIAPI AskSaveChanges(VOID);
EFI_STATUS EFIAPI CreatePopup(IN EFI_HII_POPUP_PROTOCOL *This, IN EFI_HII_POPUP_STYLE PopupStyle,
                              IN EFI_HII_POPUP_TYPE PopupType, IN EFI_HII_HANDLE HiiHandle, IN EFI_STRING_ID Message,
                              OUT EFI_HII_POPUP_SELECTION *UserSelection);
// The next form is drawn on a cleared screen.
VOID FormvistaRepaintAll();
