// EFI_FORM_BROWSER2_PROTOCOL: shows the forms of HII package lists and lets drivers read and write the
// values the browser holds for a storage.
#pragma once

#include "Protocol/HiiConfigAccess.h"

struct EFI_FORM_BROWSER2_PROTOCOL;

// A part of the console, columns and rows from the left and top; the right and bottom bounds are exclusive.
struct EFI_SCREEN_DESCRIPTOR {
  UINTN LeftColumn;
  UINTN RightColumn;
  UINTN TopRow;
  UINTN BottomRow;
};

using EFI_SEND_FORM2 = EFI_STATUS(EFIAPI *)(IN CONST EFI_FORM_BROWSER2_PROTOCOL *This, IN EFI_HII_HANDLE *Handle,
                                            IN UINTN HandleCount, IN EFI_GUID *FormSetGuid OPTIONAL,
                                            IN EFI_FORM_ID FormId OPTIONAL,
                                            IN CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions OPTIONAL,
                                            OUT EFI_BROWSER_ACTION_REQUEST *ActionRequest OPTIONAL);
// RetrieveData TRUE reads the browser's values of a storage (as "&OFFSET=..&WIDTH=..&VALUE=.." or
// "&NAME=VALUE" elements without a header) into ResultsData; FALSE writes ResultsData into them.
using EFI_BROWSER_CALLBACK2 = EFI_STATUS(EFIAPI *)(IN CONST EFI_FORM_BROWSER2_PROTOCOL *This,
                                                   IN OUT UINTN *ResultsDataSize, IN OUT EFI_STRING ResultsData,
                                                   IN BOOLEAN RetrieveData, IN CONST EFI_GUID *VariableGuid OPTIONAL,
                                                   IN CONST CHAR16 *VariableName OPTIONAL);

struct EFI_FORM_BROWSER2_PROTOCOL {
  EFI_SEND_FORM2 SendForm;
  EFI_BROWSER_CALLBACK2 BrowserCallback;
};
static_assert(sizeof(EFI_FORM_BROWSER2_PROTOCOL) == 2 * sizeof(VOID *));

inline constinit EFI_GUID gEfiFormBrowser2ProtocolGuid = {
    0xb9d4c360, 0xbcfb, 0x4f9b, {0x92, 0x98, 0x53, 0xc1, 0x36, 0x98, 0x22, 0x58}};
