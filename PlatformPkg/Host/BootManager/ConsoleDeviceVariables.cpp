/*
 * Gathers the device paths of the text input and output handles into two multi-instance paths and
 * stores them as global variables. The output path serves both ConOutDev and ErrOutDev, so it is
 * freed only after the second store.
 */
#include "ConsoleDeviceVariables.h"

#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

namespace {

// Every device path of the handles carrying Protocol as one multi-instance path; NULL when there is none.
EFI_DEVICE_PATH_PROTOCOL *DevicesWith(EFI_GUID *Protocol) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  // Finding no handle is no error here: the loop then runs zero times and the result stays null.
  gBS->LocateHandleBuffer(ByProtocol, Protocol, nullptr, &Count, &Handles);
  EFI_DEVICE_PATH_PROTOCOL *All = nullptr;
  for (UINTN Index = 0; Index < Count; ++Index) {
    EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handles[Index]);
    // AddDevicePathInstance builds a new path from copies, so the old list is freed once the
    // longer one exists; if it fails, the list so far is kept.
    EFI_DEVICE_PATH_PROTOCOL *Longer = Path != nullptr ? AddDevicePathInstance(All, Path) : nullptr;
    if (Longer != nullptr) {
      if (All != nullptr) {
        PoolFree(All);
      }
      All = Longer;
    }
  }
  if (Handles != nullptr) {
    gBS->FreePool(Handles);
  }
  return All;
}

void Publish(const CHAR16 *Name, EFI_DEVICE_PATH_PROTOCOL *Devices) {
  // Without devices the variable is left as it is, not deleted.
  if (Devices != nullptr) {
    gRT->SetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid,
                     EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, GetDevicePathSize(Devices),
                     Devices);
  }
}

}  // namespace

VOID PublishConsoleDevices() {
  EFI_DEVICE_PATH_PROTOCOL *Input = DevicesWith(&gEfiSimpleTextInProtocolGuid);
  EFI_DEVICE_PATH_PROTOCOL *Output = DevicesWith(&gEfiSimpleTextOutProtocolGuid);
  Publish(u"ConInDev", Input);
  Publish(u"ConOutDev", Output);
  Publish(u"ErrOutDev", Output);
  if (Input != nullptr) {
    PoolFree(Input);
  }
  if (Output != nullptr) {
    PoolFree(Output);
  }
}
