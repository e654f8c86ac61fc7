/*
 * Gathers the PCI functions, ACPI tables and SMBIOS dumps first, then puts them into the machine.
 * Create does the loading, so an unreadable file is reported before anything is installed. Then
 * install publishes PCI, ACPI and SMBIOS in that order and stops at the first failure.
 */
#include "Devices/Setup/MachineDataDevices.h"

#include "Devices/Fixtures/AcpiFixtures.h"
#include "Devices/Fixtures/PciFixtures.h"
#include "Devices/Fixtures/SmbiosFixtures.h"

namespace hostfw::devices {
namespace {

// Compared with the whole value, so a file of this name has to be given as "./none".
constexpr char kNone[] = "none";

}  // namespace

// For each kind, an unset option takes the default, "none" leaves the list empty, and another
// value is loaded as a path.
std::unique_ptr<MachineDataDevices> MachineDataDevices::Create(const DeviceOptions &options, std::string &error) {
  std::unique_ptr<MachineDataDevices> data(new MachineDataDevices());
  if (!options.pci) {
    data->functions_ = fixtures::DefaultPciFunctions();
  } else if (*options.pci != kNone) {
    auto functions = pci::LoadFunctions(*options.pci, error);
    if (!functions) {
      return nullptr;
    }
    data->functions_ = std::move(*functions);
  }
  if (!options.acpi) {
    data->acpi_ = fixtures::DefaultAcpiTables();
  } else if (*options.acpi != kNone) {
    auto tables = tables::LoadAcpiTables(*options.acpi, error);
    if (!tables) {
      return nullptr;
    }
    data->acpi_ = std::move(*tables);
  }
  if (!options.smbios) {
    const fixtures::SmbiosTableBuilder table = fixtures::DefaultSmbiosTable();
    // The default table is dumped twice, as 2.8 and as 3.2, to give both entry points. A named
    // file adds a single dump.
    for (bool version3 : {false, true}) {
      auto dump = tables::ParseSmbiosDump(table.Dump(version3, version3 ? fixtures::SmbiosTableBuilder::Version{3, 2}
                                                                        : fixtures::SmbiosTableBuilder::Version{2, 8}),
                                          error);
      if (!dump) {
        return nullptr;
      }
      data->smbios_.push_back(std::move(*dump));
    }
  } else if (*options.smbios != kNone) {
    auto dump = tables::LoadSmbiosDump(*options.smbios, error);
    if (!dump) {
      return nullptr;
    }
    data->smbios_.push_back(std::move(*dump));
  }
  return data;
}

// Call it once, as it moves functions_ away. With no functions, pciDevices_ stays null and so does
// what pci() returns.
EFI_STATUS MachineDataDevices::install(Machine &machine, std::string &error) {
  if (!functions_.empty()) {
    pciDevices_ = std::make_unique<pci::PciDevices>(machine, std::move(functions_));
    if (const EFI_STATUS status = pciDevices_->Install(machine); EFI_ERROR(status)) {
      error = "the PCI devices cannot be installed";
      return status;
    }
  }
  if (!acpi_.empty() && !tables::PublishAcpiTables(machine, acpi_, error)) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (const tables::SmbiosDump &dump : smbios_) {
    if (!tables::PublishSmbios(machine, dump, error)) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace hostfw::devices
