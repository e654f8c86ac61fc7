/*
 * Builds a driver, a controller and a child purely as database entries: protocols on handles, and
 * the open records that tie the handles together. The driver handle has to exist before the two
 * opens, because it is the agent in both.
 */
#include "DriverModelHandles.h"

#include <gtest/gtest.h>

#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DriverBinding.h>

DriverModelHandles::DriverModelHandles(DeviceHandles &Devices) {
  EXPECT_EQ(gBS->InstallProtocolInterface(&Driver, &gEfiDriverBindingProtocolGuid, EFI_NATIVE_INTERFACE, &Binding),
            EFI_SUCCESS);
  EXPECT_EQ(
      gBS->InstallProtocolInterface(&Driver, &gEfiComponentName2ProtocolGuid, EFI_NATIVE_INTERFACE, Names.Version2()),
      EFI_SUCCESS);
  Binding.ImageHandle = Driver;
  Binding.DriverBindingHandle = Driver;
  Controller = Devices.BlockDevice(u"PciRoot(0x0)/Pci(0x4,0x0)");
  Child = Devices.Install(u"PciRoot(0x0)/Pci(0x4,0x0)/Ctrl(0x0)", {});
  VOID *Interface = nullptr;
  EXPECT_EQ(gBS->OpenProtocol(Controller, &gEfiBlockIoProtocolGuid, &Interface, Driver, Controller,
                              EFI_OPEN_PROTOCOL_BY_DRIVER),
            EFI_SUCCESS);
  // This record is what makes Child a child: the same agent opens the controller's block I/O on
  // the child's behalf.
  EXPECT_EQ(gBS->OpenProtocol(Controller, &gEfiBlockIoProtocolGuid, &Interface, Driver, Child,
                              EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
            EFI_SUCCESS);
}
