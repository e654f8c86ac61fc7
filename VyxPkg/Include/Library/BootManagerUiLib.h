// The boot manager page of the boot menu: the boot options of BootOrder, one of which the user starts; and the
// console mode switch between the mode the boot found and the setup mode the menu's pages are drawn in.
#pragma once

#include <Uefi.h>

inline constinit EFI_GUID gBootManagerFormSetGuid = {
    0x847bc3fe, 0xb974, 0x446d, {0x94, 0x49, 0x5a, 0xd5, 0x41, 0x2e, 0x99, 0x3b}};
// Form sets of this class are listed on the front page.
inline constinit EFI_GUID gFrontPageListedClassGuid = {
    0xe58809f8, 0xfbc1, 0x48e2, {0x88, 0x3a, 0xa3, 0x0f, 0xdc, 0x4b, 0x44, 0x1e}};

// Installs the page's configuration access and publishes its forms; the destructor takes both away.
EFI_STATUS EFIAPI BootManagerUiLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI BootManagerUiLibDestructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// The boot-time and setup console modes of one page.
struct CONSOLE_MODE_RECORD {
  BOOLEAN Captured;
  UINT32 BootHorizontal, BootVertical;
  UINTN BootColumns, BootRows;
  UINT32 SetupHorizontal, SetupVertical;
  UINTN SetupColumns, SetupRows;
};

// Captures the boot-time mode once; the setup mode is 800 x 600 with the setup text mode setting.
VOID EFIAPI CaptureConsoleMode(IN OUT CONSOLE_MODE_RECORD *Record);
// The setup text mode setting (80 x 25 as built), kept in the configuration database across resets.
VOID EFIAPI GetSetupTextMode(OUT UINTN *Columns, OUT UINTN *Rows);
EFI_STATUS EFIAPI SetSetupTextMode(IN UINTN Columns, IN UINTN Rows);
// Switches the console to the setup mode (TRUE) or back to the boot-time mode.
EFI_STATUS EFIAPI SetConsoleMode(IN CONST CONSOLE_MODE_RECORD *Record, IN BOOLEAN SetupMode);

// Tells the user that the configuration changed, waits for ENTER and resets the machine.
VOID EFIAPI ResetAfterEnter();
// Returns only when the form browser holds no reset pending; else resets after ENTER, as above.
VOID EFIAPI ResetIfTheBrowserNeedsIt();
