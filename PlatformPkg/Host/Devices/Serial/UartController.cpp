/*
 * Lets a connection along a device path choose a serial port's settings. Install puts up a handle
 * with the controller's path and a driver binding on another handle; when the controller is
 * connected with a UART node as the remaining path, Supported accepts it and Start passes the
 * node's settings to the port's SetAttributes. Both judge the request through AskedSettings, so
 * they agree on what is served.
 */
#include "Devices/Serial/UartController.h"

#include <cstring>

namespace hostfw::serial {

static_assert(kBoundProtocolLayout<EFI_DRIVER_BINDING_PROTOCOL, UartController>);

namespace {

constexpr UINT32 kBindingVersion = 0x10;

}  // namespace

// The binding handle starts as null, so Install gets a new handle for it. The bound table stores
// this object's address, and the port is only referenced, so it must outlive the controller.
UartController::UartController(EFI_BOOT_SERVICES &bootServices, EFI_HANDLE firmwareImage,
                               std::vector<std::uint8_t> path, EFI_SERIAL_IO_PROTOCOL &port)
    : bound_{{Supported, Start, Stop, kBindingVersion, firmwareImage, nullptr}, this},
      bs_(bootServices),
      path_(std::move(path)),
      port_(port) {}

EFI_STATUS UartController::Install() {
  EFI_STATUS status =
      bs_.InstallProtocolInterface(&handle_, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, path_.data());
  if (!EFI_ERROR(status)) {
    status = bs_.InstallProtocolInterface(&bound_.protocol.DriverBindingHandle, &gEfiDriverBindingProtocolGuid,
                                          EFI_NATIVE_INTERFACE, &bound_.protocol);
  }
  return status;
}

const UART_DEVICE_PATH *UartController::AskedSettings(EFI_HANDLE controller,
                                                      const EFI_DEVICE_PATH_PROTOCOL *remaining) const {
  // A connection without a remaining path asks for no settings and is turned down, as is one on
  // another handle.
  if (controller != handle_ || remaining == nullptr || remaining->Type != MESSAGING_DEVICE_PATH ||
      remaining->SubType != MSG_UART_DP) {
    return nullptr;
  }
  // The length is stored as two separate bytes in the node header. It must match the whole UART
  // node, because Start copies that many bytes from the pointer returned here.
  UINT16 length = 0;
  std::memcpy(&length, remaining->Length, sizeof(length));
  return length == sizeof(UART_DEVICE_PATH) ? reinterpret_cast<const UART_DEVICE_PATH *>(remaining) : nullptr;
}

EFI_STATUS EFIAPI UartController::Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  return Bound::From(This).AskedSettings(Controller, RemainingDevicePath) != nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Opens no protocol on the controller and creates no child, so a later connection with other
// settings can start it again.
EFI_STATUS EFIAPI UartController::Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                        EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath) {
  UartController &self = Bound::From(This);
  const UART_DEVICE_PATH *asked = self.AskedSettings(Controller, RemainingDevicePath);
  if (asked == nullptr) {
    return EFI_UNSUPPORTED;
  }
  // Path nodes are packed without regard to alignment, so the fields are read from a local copy.
  // The two zeros passed below leave the FIFO depth and timeout at the port's defaults.
  UART_DEVICE_PATH node;
  std::memcpy(&node, asked, sizeof(node));
  // A setting the port cannot take leaves it as it was, and the path finds nothing beneath.
  return self.port_.SetAttributes(&self.port_, node.BaudRate, 0, 0, static_cast<EFI_PARITY_TYPE>(node.Parity),
                                  node.DataBits, static_cast<EFI_STOP_BITS_TYPE>(node.StopBits));
}

// The settings given stay the port's: there is nothing to take back.
EFI_STATUS EFIAPI UartController::Stop(EFI_DRIVER_BINDING_PROTOCOL *, EFI_HANDLE, UINTN, EFI_HANDLE *) {
  return EFI_SUCCESS;
}

}  // namespace hostfw::serial
