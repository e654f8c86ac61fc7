// The machine's boot phase, started by hostfw when it boots like firmware: it starts the driver options of
// DriverOrder, connects the devices, brings the automatic boot options up to date, boots BootNext once, counts
// down the time-out (Esc or F2 opens the boot menu), boots the options of BootOrder in turn and, when none boots
// or one returns, starts the boot menu.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/FirmwareVolume2.h>
#include <Protocol/Pcd.h>
#include <Uefi/UefiLoadOption.h>

#include "BootMenuPath.h"
#include "ConsoleDeviceVariables.h"
#include "MachineConsoles.h"

namespace {

constexpr UINT16 TimeoutWaitForUser = 0xFFFF;
constexpr UINT64 OneSecond = 10000000;  // in 100 ns units

UINT16 ReadUint16Variable(const CHAR16 *Name, UINT16 Default, bool *Present = nullptr) {
  UINT16 Value = Default;
  UINTN Size = sizeof(Value);
  const bool Found =
      gRT->GetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, nullptr, &Size, &Value) == EFI_SUCCESS &&
      Size == sizeof(Value);
  if (Present != nullptr) {
    *Present = Found;
  }
  return Found ? Value : Default;
}

// The Timeout variable, else the platform's default from its configuration database, else no wait.
UINT16 BootTimeout() {
  PCD_PROTOCOL *Pcd = nullptr;
  const UINT16 Default =
      EFI_ERROR(gBS->LocateProtocol(&gPcdProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Pcd))) || Pcd == nullptr
          ? 0
          : Pcd->Get16(PcdPlatformBootTimeOut);
  return ReadUint16Variable(u"Timeout", Default);
}

// Boots option Number when it is active; its status, or EFI_NOT_FOUND when it cannot be read.
EFI_STATUS BootNumber(UINT16 Number) {
  CHAR16 Name[sizeof("Boot####")];
  UnicodeFormat(Name, sizeof(Name), u"Boot%04x", Number);
  LOAD_OPTION_RECORD Option;
  EFI_STATUS Status = ReadLoadOptionVariable(Name, &gEfiGlobalVariableGuid, &Option);
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"%s cannot be booted: %r\n", Name, Status);
    return Status;
  }
  Status = EFI_NOT_STARTED;
  if ((Option.Attributes & LOAD_OPTION_ACTIVE) != 0) {
    BootLoadOption(&Option);
    Status = Option.Status;
    if (EFI_ERROR(Status)) {
      PrintToConOut(u"%s (%s) did not boot: %r\n", Name, Option.Description, Status);
    }
    if (Option.ExitData != nullptr) {
      gBS->FreePool(Option.ExitData);
    }
  }
  ReleaseLoadOption(&Option);
  return Status;
}

// BootNext names one boot, once: it is deleted before the option starts.
bool BootNext(EFI_STATUS *Status) {
  bool Present = false;
  const UINT16 Number = ReadUint16Variable(u"BootNext", 0, &Present);
  gRT->SetVariable(const_cast<CHAR16 *>(u"BootNext"), &gEfiGlobalVariableGuid, 0, 0, nullptr);
  if (!Present) {
    return false;
  }
  *Status = BootNumber(Number);
  return !EFI_ERROR(*Status);
}

// The options of BootOrder in turn until one returns success.
EFI_STATUS BootOrderOptions() {
  UINT16 *Order = nullptr;
  UINTN Size = 0;
  ReadGlobalVariableToPool(u"BootOrder", reinterpret_cast<VOID **>(&Order), &Size);
  EFI_STATUS Status = EFI_NOT_FOUND;
  for (UINTN Index = 0; Index < Size / sizeof(UINT16); ++Index) {
    Status = BootNumber(Order[Index]);
    if (!EFI_ERROR(Status)) {
      break;
    }
  }
  if (Order != nullptr) {
    PoolFree(Order);
  }
  return Status;
}

// Counts the time-out down on the console; TRUE when Esc or F2 asks for the boot menu. Any other key ends the
// count-down at once.
bool MenuRequestedDuringTimeout(UINT16 Seconds) {
  EFI_EVENT Timer = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &Timer))) {
    return false;
  }
  bool Menu = false;
  bool KeyPressed = false;
  for (UINT16 Left = Seconds; Left > 0 && !KeyPressed; --Left) {
    PrintToConOut(u"\rPress Esc or F2 for the boot menu; booting in %d s ", Left);
    gBS->SetTimer(Timer, TimerRelative, OneSecond);
    EFI_EVENT Events[] = {gST->ConIn->WaitForKey, Timer};
    for (;;) {
      UINTN Index = 0;
      gBS->WaitForEvent(2, Events, &Index);
      if (Index == 1) {
        break;
      }
      EFI_INPUT_KEY Key{};
      if (!EFI_ERROR(gST->ConIn->ReadKeyStroke(gST->ConIn, &Key))) {
        KeyPressed = true;
        Menu = Key.ScanCode == SCAN_ESC || Key.ScanCode == SCAN_F2;
        break;
      }
    }
  }
  gBS->CloseEvent(Timer);
  PrintToConOut(u"\r\n");
  return Menu;
}

// The boot menu application, as the option that boots it from its firmware file; FALSE without one.
bool BootMenuOption(LOAD_OPTION_RECORD *Option) {
  EFI_DEVICE_PATH_PROTOCOL *Path = BootMenuPath();
  if (Path == nullptr) {
    return false;
  }
  const EFI_STATUS Status = FillLoadOptionRecord(Option, LOAD_OPTION_NUMBER_UNASSIGNED, LoadOptionTypeBoot,
                                                 LOAD_OPTION_ACTIVE, u"Boot Menu", Path, nullptr, 0);
  PoolFree(Path);
  return !EFI_ERROR(Status);
}

EFI_STATUS RunBootMenu(LOAD_OPTION_RECORD *Menu) {
  BootLoadOption(Menu);
  if (Menu->ExitData != nullptr) {
    gBS->FreePool(Menu->ExitData);
    Menu->ExitData = nullptr;
  }
  return Menu->Status;
}

}  // namespace

EFI_STATUS EFIAPI PlatformBootManagerEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  DebugSerialPortSetup();
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiRuntimeServicesTableLibConstructor(ImageHandle, SystemTable);
  UefiHiiServicesLibConstructor(ImageHandle, SystemTable);
  DxeServicesTableLibConstructor(ImageHandle, SystemTable);

  LoadDriverOptions();
  MACHINE_CONSOLES Machine;
  DetachMachineConsoles(&Machine);
  ConnectEverything();
  RestoreMachineConsoles(&Machine);
  PublishConsoleDevices();
  SyncAutoBootOptions();
  LOAD_OPTION_RECORD Menu;
  const bool HaveMenu = BootMenuOption(&Menu);

  EFI_STATUS Status = EFI_NOT_FOUND;
  if (!BootNext(&Status)) {
    const UINT16 Timeout = BootTimeout();
    const bool Requested = Timeout == TimeoutWaitForUser || (Timeout != 0 && MenuRequestedDuringTimeout(Timeout));
    if (Requested && HaveMenu) {
      RunBootMenu(&Menu);
    }
    Status = BootOrderOptions();
  }
  // Firmware never ends its boot phase: after a boot option returns, or when none boots, the menu follows,
  // for as long as the menu itself starts and returns.
  while (HaveMenu && !EFI_ERROR(RunBootMenu(&Menu))) {
    Status = BootOrderOptions();
  }
  if (HaveMenu) {
    ReleaseLoadOption(&Menu);
  }
  if (EFI_ERROR(Status)) {
    PrintToConOut(u"No boot option could be started.\n");
  }
  return Status;
}
