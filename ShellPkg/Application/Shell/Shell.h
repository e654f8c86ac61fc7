// The shell's process state and the services its parts share.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/Shell.h>
#include <Protocol/ShellParameters.h>
#include <Protocol/SimpleTextInEx.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// The start options, one bit each in SHELL_START_OPTIONS::Options.
enum SHELL_START_OPTION : UINT16 {
  // The values combine with OR: no map and no version together are 0x20 | 0x40 = 0x60. A new
  // option needs a free bit within the 16 of Options.
  ShellOptStartup = 1u << 0,
  ShellOptNoStartup = 1u << 1,
  ShellOptNoConsoleOut = 1u << 2,
  ShellOptNoConsoleIn = 1u << 3,
  ShellOptNoInterrupt = 1u << 4,
  ShellOptNoMap = 1u << 5,
  ShellOptNoVersion = 1u << 6,
  ShellOptDelay = 1u << 7,
  ShellOptExit = 1u << 8,
  ShellOptNoNest = 1u << 9,
};

// FileName and FileOptions are owned here; TearDown frees them and sets them to null.
struct SHELL_START_OPTIONS {
  UINT16 Options;
  UINTN StartupDelay;
  CHAR16 *FileName;
  CHAR16 *FileOptions;
};

#include "ConsoleLogger.h"

// Two keys with four registrations each; break uses slots 0 to 3, pause 4 to 7.
inline constexpr UINTN SHELL_CTRL_KEY_NOTIFY_COUNT = 8;

struct SHELL_STATE {
  EFI_SHELL_PARAMETERS_PROTOCOL *NewShellParametersProtocol;
  EFI_SHELL_PROTOCOL *NewEfiShellProtocol;
  BOOLEAN PageBreakEnabled;
  BOOLEAN RootShell;
  SHELL_START_OPTIONS ShellInitSettings;
  EFI_LIST_ENTRY PendingFreeList;
  EFI_LIST_ENTRY LineHistory;
  BOOLEAN LineEditInsert;
  EFI_HII_HANDLE HiiHandle;
  UINTN HistoryScreens;
  EFI_DEVICE_PATH_PROTOCOL *ShellImageDevicePath;
  EFI_DEVICE_PATH_PROTOCOL *ShellImageFilePath;
  CONSOLE_LOGGER_STATE *ConsoleInfo;
  // Null in a root shell; otherwise the interface that RemoveParameters puts back.
  EFI_SHELL_PARAMETERS_PROTOCOL *ParentShellParameters;
  // One SHELL_OLD_PROTOCOL_ENTRY for each replaced interface; empty when the shell installed its
  // protocol on its own handle.
  EFI_LIST_ENTRY OldShellList;
  // Has to be empty again by tear-down, which asserts it.
  EFI_LIST_ENTRY SplitList;
  VOID *CtrlKeyNotifyHandle[SHELL_CTRL_KEY_NOTIFY_COUNT];
  BOOLEAN OutputPaused;
};

extern SHELL_STATE ShellInfoObject;
// The shell's own protocol table; ExecutionBreak is filled in at start-up.
extern EFI_SHELL_PROTOCOL mShellProtocol;

EFI_STATUS EFIAPI ShellImageEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS EFIAPI ShellCtrlKeyNotify(IN EFI_KEY_DATA *KeyData);
