// The serial controller a port sits behind, as a handle of its own whose path stops before the port's UART
// node. Connected along a path whose UART node differs from the port's (a console variable written with other
// settings), it gives the port those settings; the port's path then names them, and the rest of the path (a
// terminal) is found beneath it.
#pragma once

#include <Protocol/DriverBinding.h>
#include <Protocol/SerialIo.h>

#include <cstdint>
#include <vector>

#include "Devices/Common/BoundProtocol.h"

namespace hostfw::serial {

class UartController {
 public:
  UartController(EFI_BOOT_SERVICES &bootServices, EFI_HANDLE firmwareImage, std::vector<std::uint8_t> path,
                 EFI_SERIAL_IO_PROTOCOL &port);
  UartController(const UartController &) = delete;
  UartController &operator=(const UartController &) = delete;

  // The controller's handle and the driver binding that serves it.
  EFI_STATUS Install();

 private:
  // The UART node a connection asks for on this controller, or null.
  const UART_DEVICE_PATH *AskedSettings(EFI_HANDLE controller, const EFI_DEVICE_PATH_PROTOCOL *remaining) const;

  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                     EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                 EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                                EFI_HANDLE *ChildHandleBuffer);

  using Bound = BoundProtocol<EFI_DRIVER_BINDING_PROTOCOL, UartController>;
  Bound bound_;
  EFI_BOOT_SERVICES &bs_;
  std::vector<std::uint8_t> path_;
  EFI_SERIAL_IO_PROTOCOL &port_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace hostfw::serial
