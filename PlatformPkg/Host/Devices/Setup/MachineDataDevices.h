// The machine's PCI functions, ACPI tables and SMBIOS table: from the files --pci, --acpi and --smbios name,
// none with "none", and otherwise the default machine's (a few functions, a GIC platform's ACPI set, an
// SMBIOS table with both entry points).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Pci/PciDevices.h"
#include "Devices/Setup/DeviceOptions.h"
#include "Devices/Tables/AcpiTables.h"
#include "Devices/Tables/SmbiosTables.h"

namespace hostfw::devices {

class MachineDataDevices {
 public:
  // Empty, with the reason in error, when a file cannot be read or is not what it should be.
  static std::unique_ptr<MachineDataDevices> Create(const DeviceOptions &options, std::string &error);

  EFI_STATUS install(Machine &machine, std::string &error);
  const pci::PciDevices *pci() const { return pciDevices_.get(); }

 private:
  MachineDataDevices() = default;

  std::vector<pci::PciFunction> functions_;
  std::unique_ptr<pci::PciDevices> pciDevices_;
  std::vector<tables::AcpiTable> acpi_;
  std::vector<tables::SmbiosDump> smbios_;
};

}  // namespace hostfw::devices
