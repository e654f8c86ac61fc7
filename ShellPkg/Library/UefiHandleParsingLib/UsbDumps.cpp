// What a USB interface shows: its number and its class, subclass and protocol.
#include <Protocol/UsbIo.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

CHAR16 *EFIAPI UsbIoProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *UsbIo = static_cast<EFI_USB_IO_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiUsbIoProtocolGuid));
  if (!Verbose || UsbIo == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  // A descriptor the device fails to give shows as zeros.
  EFI_USB_INTERFACE_DESCRIPTOR Interface = {};
  UsbIo->UsbGetInterfaceDescriptor(UsbIo, &Interface);
  return DumpFormat(STR_USB_INTERFACE, UINTN(Interface.InterfaceNumber), UINTN(Interface.InterfaceClass),
                    UINTN(Interface.InterfaceSubClass), UINTN(Interface.InterfaceProtocol));
}
