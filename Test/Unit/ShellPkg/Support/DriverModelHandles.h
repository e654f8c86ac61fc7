// A small driver model in the machine's protocol database: a driver (driver binding and component names) that
// manages a controller by opening its block I/O by driver, and a child it made from that controller.
#pragma once

#include <Protocol/DriverBinding.h>

#include "ComponentNames.h"
#include "DeviceHandles.h"

class DriverModelHandles {
 public:
  explicit DriverModelHandles(DeviceHandles &Devices);

  ComponentNames Names{
      "en-US;fr-FR", {{"en-US", u"Widget driver"}, {"fr-FR", u"Pilote"}}, {{"en-US", u"Widget controller"}}};
  EFI_HANDLE Driver = nullptr;
  EFI_HANDLE Controller = nullptr;
  EFI_HANDLE Child = nullptr;

 private:
  EFI_DRIVER_BINDING_PROTOCOL Binding = {};
};
