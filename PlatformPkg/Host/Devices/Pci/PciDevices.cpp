/*
 * Turns a flat list of PCI functions into UEFI handles. The constructor makes one root bridge per
 * segment, and Install then publishes each bridge followed by its functions, with their device
 * paths.
 */
#include "Devices/Pci/PciDevices.h"

#include <Protocol/DevicePath.h>

#include <map>

namespace hostfw::pci {

PciDevices::PciDevices(Machine &machine, std::vector<PciFunction> functions) {
  // The map is ordered, so bridges are made by ascending segment number whatever the order of the
  // input.
  std::map<std::uint16_t, std::vector<PciFunction>> segments;
  for (PciFunction &function : functions) {
    segments[function.segment].push_back(std::move(function));
  }
  for (auto &[segment, members] : segments) {
    bridges_.push_back(std::make_unique<PciRootBridge>(machine, segment, std::move(members)));
  }
}

EFI_STATUS PciDevices::Install(Machine &machine) {
  EFI_BOOT_SERVICES &bs = *machine.BootServices();
  for (const std::unique_ptr<PciRootBridge> &bridge : bridges_) {
    // The entry goes into handles_ before the install because the protocol database keeps a
    // pointer to the path bytes.
    Installed &root = handles_.emplace_back(Installed{bridge->BridgePath(), nullptr});
    EFI_HANDLE handle = nullptr;
    EFI_STATUS status =
        bs.InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, root.devicePath.data(),
                                             &gEfiPciRootBridgeIoProtocolGuid, bridge->Protocol(), nullptr);
    if (EFI_ERROR(status)) {
      return status;
    }
    for (const PciFunction &function : bridge->Functions()) {
      if (function.VendorId() == 0xFFFF) {
        continue;  // a file may hold a function that does not answer
      }
      Installed &child = handles_.emplace_back(
          Installed{bridge->FunctionPath(function), std::make_unique<PciIoFunction>(*bridge, function)});
      // A null handle asks for a new one; otherwise the function would land on the handle made
      // before it.
      handle = nullptr;
      status = bs.InstallMultipleProtocolInterfaces(&handle, &gEfiDevicePathProtocolGuid, child.devicePath.data(),
                                                    &gEfiPciIoProtocolGuid, child.pciIo->Protocol(), nullptr);
      if (EFI_ERROR(status)) {
        return status;
      }
    }
  }
  return EFI_SUCCESS;
}

}  // namespace hostfw::pci
