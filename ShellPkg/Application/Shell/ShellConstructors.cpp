// The command libraries follow the shell library in a fixed order (Level2, Level1, Level3, Driver1, acpiview,
// Debug1, bcfg, Network1); each publishes its strings and registers the commands whose handlers exist. Of them,
// Level2, Level1, Level3, Driver1, acpiview, Debug1, bcfg and Network1 have landed.
#include "ShellConstructors.h"

#include <Library/DebugLib.h>
#include <Library/DxeServicesTableLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/HobLib.h>
#include <Library/SerialPortLib.h>
#include <Library/ShellAcpiViewCommandLib.h>
#include <Library/ShellBcfgCommandLib.h>
#include <Library/ShellCommandLib.h>
#include <Library/ShellDebug1CommandsLib.h>
#include <Library/ShellDriver1CommandsLib.h>
#include <Library/ShellLevel1CommandsLib.h>
#include <Library/ShellLevel2CommandsLib.h>
#include <Library/ShellLevel3CommandsLib.h>
#include <Library/ShellLib.h>
#include <Library/ShellNetwork1CommandsLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiHiiServicesLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

namespace {

using Constructor = EFI_STATUS(EFIAPI *)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

// Each constructor asserts what it needs itself; its status is asserted once more here.
constexpr Constructor kBaseConstructors[] = {
    UefiBootServicesTableLibConstructor,
    UefiRuntimeServicesTableLibConstructor,
    UefiHiiServicesLibConstructor,
    DxeServicesTableLibConstructor,
};

// The Debug1 library offers bcfg under its profile; when it could not, bcfg is offered under Install1.
EFI_STATUS EFIAPI BcfgConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  return BcfgCommandInstalled() ? EFI_SUCCESS : BcfgInstallCommand(ImageHandle, u"Install1");
}

constexpr Constructor kCommandLibraryConstructors[] = {
    ShellLevel2CommandsLibConstructor,
    ShellLevel1CommandsLibConstructor,
    ShellLevel3CommandsLibConstructor,
    ShellDriver1CommandsLibConstructor,
    ShellAcpiViewCommandLibConstructor,
    ShellDebug1CommandsLibConstructor,
    BcfgConstructor,
    ShellNetwork1CommandsLibConstructor,
};

}  // namespace

VOID ShellLibraryConstructors(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  DebugSerialPortSetup();
  for (Constructor Run : kBaseConstructors) {
    const EFI_STATUS Status = Run(ImageHandle, SystemTable);
    ASSERT_EFI_ERROR(Status);
  }
  VOID *HobList = LocateHobList();
  ASSERT_NOT_NULL(HobList);
  gShellProtocolInstance = nullptr;
  gShellParametersInstance = nullptr;
  EFI_STATUS Status = ShellCommandLibConstructor(ImageHandle, SystemTable);
  ASSERT_EFI_ERROR(Status);
  for (Constructor Run : kCommandLibraryConstructors) {
    Status = Run(ImageHandle, SystemTable);
    ASSERT_EFI_ERROR(Status);
  }
}

VOID ShellLibraryDestructors(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  ShellNetwork1CommandsLibDestructor(ImageHandle, SystemTable);
  BcfgUninstallCommand();
  ShellDebug1CommandsLibDestructor(ImageHandle, SystemTable);
  ShellAcpiViewCommandLibDestructor(ImageHandle, SystemTable);
  ShellDriver1CommandsLibDestructor(ImageHandle, SystemTable);
  ShellLevel3CommandsLibDestructor(ImageHandle, SystemTable);
  ShellLevel1CommandsLibDestructor(ImageHandle, SystemTable);
  ShellLevel2CommandsLibDestructor(ImageHandle, SystemTable);
  ShellCommandLibDestructor(ImageHandle, SystemTable);
  HandleParsingLibDestructor(ImageHandle, SystemTable);
  const EFI_STATUS Status = ShellLibReleaseProtocols(ImageHandle);
  ASSERT_EFI_ERROR(Status);
}
