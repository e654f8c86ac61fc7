// The console's text output as a driver of the display, in UEFI terms: started on the controller that carries
// the display's graphics output, it takes the text modes of the graphics mode in force and installs the text
// output there; stopped, it takes the text output away. So a graphics mode change followed by a reconnect of
// the text outputs gives the console the text modes of the new mode.
#pragma once

#include <optional>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Console/GraphicsOutput.h"
#include "Devices/Console/TextOut.h"
#include "Protocol/DriverBinding.h"

namespace hostfw::console {

class GraphicsConsole {
 public:
  // terminal: the size of the terminal the console is shown on, when there is one (see TextModes.h).
  GraphicsConsole(EFI_BOOT_SERVICES &bootServices, GraphicsOutput &display, TextOut &text,
                  std::optional<TextMode> terminal);
  GraphicsConsole(const GraphicsConsole &) = delete;
  GraphicsConsole &operator=(const GraphicsConsole &) = delete;

  // Installs the binding on DriverHandle (the firmware's own image).
  EFI_STATUS install(EFI_HANDLE driverHandle);

 private:
  static GraphicsConsole &From(EFI_DRIVER_BINDING_PROTOCOL *This) { return Bound::From(This); }
  static EFI_STATUS EFIAPI Supported(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                     EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  static EFI_STATUS EFIAPI Start(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller,
                                 EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath);
  static EFI_STATUS EFIAPI Stop(EFI_DRIVER_BINDING_PROTOCOL *This, EFI_HANDLE Controller, UINTN NumberOfChildren,
                                EFI_HANDLE *ChildHandleBuffer);

  // Opens the controller's graphics output for this driver; EFI_UNSUPPORTED when it is not the display's.
  EFI_STATUS openDisplay(EFI_HANDLE controller);

  using Bound = BoundProtocol<EFI_DRIVER_BINDING_PROTOCOL, GraphicsConsole>;
  Bound bound_;
  EFI_BOOT_SERVICES *bootServices_;
  GraphicsOutput *display_;
  TextOut *text_;
  std::optional<TextMode> terminal_;
};

}  // namespace hostfw::console
