/*
 * Binds the console's text output to the controller that carries this display's graphics output.
 * Each callback first turns the protocol pointer it receives back into its GraphicsConsole.
 * Supported opens the graphics output as a trial and closes it again; Start opens it, refreshes
 * the text modes and publishes the text output; Stop undoes this in reverse order. install has to
 * come first, as it fills in the DriverBindingHandle that the opens and closes name as their
 * agent.
 */
#include "Devices/Console/GraphicsConsole.h"

namespace hostfw::console {

static_assert(kBoundProtocolLayout<EFI_DRIVER_BINDING_PROTOCOL, GraphicsConsole>);

namespace {

constexpr UINT32 kVersion = 0x10;

}  // namespace

GraphicsConsole::GraphicsConsole(EFI_BOOT_SERVICES &bootServices, GraphicsOutput &display, TextOut &text,
                                 std::optional<TextMode> terminal)
    : bound_{{Supported, Start, Stop, kVersion, nullptr, nullptr}, this},
      bootServices_(&bootServices),
      display_(&display),
      text_(&text),
      terminal_(terminal) {}

EFI_STATUS GraphicsConsole::install(EFI_HANDLE driverHandle) {
  bound_.protocol.ImageHandle = driverHandle;
  bound_.protocol.DriverBindingHandle = driverHandle;
  return bootServices_->InstallProtocolInterface(&driverHandle, &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE,
                                                 &bound_.protocol);
}

// Opening by driver claims the interface for this binding, so after a success the caller owes a
// CloseProtocol with the same agent and controller: Supported does it at once, Start leaves it to
// Stop.
EFI_STATUS GraphicsConsole::openDisplay(EFI_HANDLE controller) {
  void *interface = nullptr;
  EFI_STATUS status =
      bootServices_->OpenProtocol(controller, &gEfiGraphicsOutputProtocolGuid, &interface,
                                  bound_.protocol.DriverBindingHandle, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Another display's graphics output opens just as well, so the claim is given back before
  // refusing; otherwise it would stay held on a controller that Start turns down.
  if (interface != display_->protocol()) {
    bootServices_->CloseProtocol(controller, &gEfiGraphicsOutputProtocolGuid, bound_.protocol.DriverBindingHandle,
                                 controller);
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsConsole::Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                             EFI_DEVICE_PATH_PROTOCOL *) {
  GraphicsConsole &self = From(This);
  EFI_STATUS status = self.openDisplay(Controller);
  if (!EFI_ERROR(status)) {
    self.bootServices_->CloseProtocol(Controller, &gEfiGraphicsOutputProtocolGuid, This->DriverBindingHandle,
                                      Controller);
  }
  return status;
}

EFI_STATUS EFIAPI GraphicsConsole::Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                         EFI_DEVICE_PATH_PROTOCOL *) {
  GraphicsConsole &self = From(This);
  EFI_STATUS status = self.openDisplay(Controller);
  if (EFI_ERROR(status)) {
    return status;
  }
  // Computed at each start from the resolution then in force, and set before the install below, so
  // whoever finds the text output there already sees the new modes.
  self.text_->setModes(ModesFor(self.display_->resolution(), self.terminal_));
  status = self.bootServices_->InstallProtocolInterface(&Controller, &gEfiSimpleTextOutProtocolGuid,
                                                        EFI_NATIVE_INTERFACE, self.text_->protocol());
  if (EFI_ERROR(status)) {
    self.bootServices_->CloseProtocol(Controller, &gEfiGraphicsOutputProtocolGuid, This->DriverBindingHandle,
                                      Controller);
  }
  return status;
}

EFI_STATUS EFIAPI GraphicsConsole::Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN, EFI_HANDLE *) {
  GraphicsConsole &self = From(This);
  EFI_STATUS status = self.bootServices_->UninstallProtocolInterface(Controller, &gEfiSimpleTextOutProtocolGuid,
                                                                     self.text_->protocol());
  // When the text output cannot be removed, the graphics output stays open too, so the controller
  // remains started as a whole.
  if (EFI_ERROR(status)) {
    return status;
  }
  return self.bootServices_->CloseProtocol(Controller, &gEfiGraphicsOutputProtocolGuid, This->DriverBindingHandle,
                                           Controller);
}

}  // namespace hostfw::console
