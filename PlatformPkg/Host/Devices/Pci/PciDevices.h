// The PCI devices of a machine: a root bridge per segment, each on a handle with its PciRoot device path,
// and a PCI I/O handle per function with its path through the bridges above it.
#pragma once

#include <memory>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Pci/PciIoFunction.h"
#include "Devices/Pci/PciRootBridge.h"

namespace hostfw::pci {

class PciDevices {
 public:
  PciDevices(Machine &machine, std::vector<PciFunction> functions);
  PciDevices(const PciDevices &) = delete;
  PciDevices &operator=(const PciDevices &) = delete;

  EFI_STATUS Install(Machine &machine);
  const std::vector<std::unique_ptr<PciRootBridge>> &Bridges() const { return bridges_; }

 private:
  struct Installed {
    std::vector<std::uint8_t> devicePath;
    std::unique_ptr<PciIoFunction> pciIo;  // none on a bridge's own handle
  };

  std::vector<std::unique_ptr<PciRootBridge>> bridges_;
  std::vector<Installed> handles_;
};

}  // namespace hostfw::pci
