// EFI_HII_POPUP_PROTOCOL: a message box with buttons, drawn by the form display engine.
#pragma once

#include "Uefi/UefiInternalFormRepresentation.h"

// Shows a message box whose text is a string id looked up in the package list of HiiHandle, so the
// string must be registered there before CreatePopup is called. The style and the set of buttons
// are chosen separately.
struct EFI_HII_POPUP_PROTOCOL;

enum EFI_HII_POPUP_STYLE : UINT32 { EfiHiiPopupStyleInfo = 0, EfiHiiPopupStyleWarning = 1, EfiHiiPopupStyleError = 2 };
enum EFI_HII_POPUP_TYPE : UINT32 {
  EfiHiiPopupTypeOk = 0,
  EfiHiiPopupTypeOkCancel = 1,
  EfiHiiPopupTypeYesNo = 2,
  EfiHiiPopupTypeYesNoCancel = 3,
};
// These are not button positions or popup types: a yes/no box answers 2 or 3, not 0 or 1, so
// compare with the names.
enum EFI_HII_POPUP_SELECTION : UINT32 {
  EfiHiiPopupSelectionOk = 0,
  EfiHiiPopupSelectionCancel = 1,
  EfiHiiPopupSelectionYes = 2,
  EfiHiiPopupSelectionNo = 3,
};

inline constexpr UINT64 EFI_HII_POPUP_PROTOCOL_REVISION = 1;

// Without UserSelection the box is drawn and the call returns at once.
using EFI_HII_CREATE_POPUP = EFI_STATUS(EFIAPI *)(IN EFI_HII_POPUP_PROTOCOL *This, IN EFI_HII_POPUP_STYLE PopupStyle,
                                                  IN EFI_HII_POPUP_TYPE PopupType, IN EFI_HII_HANDLE HiiHandle,
                                                  IN EFI_STRING_ID Message,
                                                  OUT EFI_HII_POPUP_SELECTION *UserSelection OPTIONAL);

struct EFI_HII_POPUP_PROTOCOL {
  UINT64 Revision;
  EFI_HII_CREATE_POPUP CreatePopup;
};
// An 8-byte revision and an 8-byte function pointer on a 64-bit platform.
static_assert(sizeof(EFI_HII_POPUP_PROTOCOL) == 16);

inline constinit EFI_GUID gEfiHiiPopupProtocolGuid = {
    0x4311edc0, 0x6054, 0x46d4, {0x9e, 0x40, 0x89, 0x3e, 0xa9, 0x52, 0xfc, 0xcc}};
