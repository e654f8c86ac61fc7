// Short-form USB paths name no controller, so every USB host controller is connected to find the device.
#include "BmInternal.h"

#include <Library/DevicePathLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/PciIo.h>

namespace {

// Finds the USB host controllers among the PCI devices and connects them towards a short-form USB
// path. The path is checked first, then each handle with PCI I/O has its class code read, and a
// device that gives none is passed over.
constexpr UINT32 ClassCodeOffset = 9;
constexpr UINT8 SerialBusClass = 0x0C, UsbSubClass = 0x03;

}  // namespace

EFI_STATUS EFIAPI ConnectUsbHostsForShortPath(IN EFI_DEVICE_PATH_PROTOCOL *DevicePath) {
  if (DevicePath == nullptr || !IsUsbShortNode(DevicePath)) {
    return EFI_INVALID_PARAMETER;
  }
  HandleList Controllers(&gEfiPciIoProtocolGuid);
  if (Controllers.Count() == 0) {
    return EFI_NOT_FOUND;
  }
  bool Connected = false;
  for (EFI_HANDLE Handle : Controllers) {
    auto *PciIo = static_cast<EFI_PCI_IO_PROTOCOL *>(ProtocolOf(Handle, &gEfiPciIoProtocolGuid));
    UINT8 ClassCode[3] = {};
    if (PciIo == nullptr || EFI_ERROR(PciIo->Pci.Read(PciIo, EfiPciIoWidthUint8, ClassCodeOffset, 3, ClassCode))) {
      continue;
    }
    // The three bytes run from programming interface to base class. Byte 0 is not compared, so
    // host controllers of any USB generation match.
    if (ClassCode[2] == SerialBusClass && ClassCode[1] == UsbSubClass) {
      // The loop goes on after a success, as the path does not tell which controller has the
      // device.
      Connected |= !EFI_ERROR(gBS->ConnectController(Handle, nullptr, DevicePath, FALSE));
    }
  }
  return Connected ? EFI_SUCCESS : EFI_NOT_FOUND;
}
