// EFI_DRIVER_BINDING_PROTOCOL.
#pragma once

#include "Protocol/DevicePath.h"

// Connects a driver to the controllers it can manage. The firmware asks Supported first, calls
// Start on a controller only after a success there, and calls Stop to undo what Start did.
// Supported may run many times on the same controller, so it must leave the controller's state as
// it found it.
struct EFI_DRIVER_BINDING_PROTOCOL;

using EFI_DRIVER_BINDING_SUPPORTED = EFI_STATUS(EFIAPI *)(IN EFI_DRIVER_BINDING_PROTOCOL *This,
                                                          IN EFI_HANDLE ControllerHandle,
                                                          IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath OPTIONAL);
using EFI_DRIVER_BINDING_START = EFI_STATUS(EFIAPI *)(IN EFI_DRIVER_BINDING_PROTOCOL *This,
                                                      IN EFI_HANDLE ControllerHandle,
                                                      IN EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath OPTIONAL);
using EFI_DRIVER_BINDING_STOP = EFI_STATUS(EFIAPI *)(IN EFI_DRIVER_BINDING_PROTOCOL *This,
                                                     IN EFI_HANDLE ControllerHandle, IN UINTN NumberOfChildren,
                                                     IN EFI_HANDLE *ChildHandleBuffer OPTIONAL);

struct EFI_DRIVER_BINDING_PROTOCOL {
  EFI_DRIVER_BINDING_SUPPORTED Supported;
  EFI_DRIVER_BINDING_START Start;
  // With NumberOfChildren above zero only the listed children are stopped; a further call with
  // zero then releases the controller itself.
  EFI_DRIVER_BINDING_STOP Stop;
  // Among drivers of otherwise equal rank the higher number is tried first.
  UINT32 Version;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};

inline constinit EFI_GUID gEfiDriverBindingProtocolGuid = {
    0x18a031ab, 0xb443, 0x4d1a, {0xa5, 0xc0, 0x0c, 0x09, 0x26, 0x1e, 0x9f, 0x71}};
