// The firmware services hostfw installs at boot, as a real firmware's own drivers would: those written in
// UEFI terms (PlatformPkg/Services), the service drivers of its network card and serial port, the platform
// language, variable locking, and with --pcdstore the configuration database's firmware file and the earlier
// phase's hand-off blocks, and with --menu the boot menu application's firmware file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Core/Machine.h"
#include "Devices/Firmware/FirmwareVolume.h"
#include "Devices/Firmware/VariableLock.h"

namespace hostfw {

class PlatformServices {
 public:
  // Empty, with the reason, when a service cannot be installed or the databases cannot be built.
  static std::unique_ptr<PlatformServices> Install(Machine &machine, const CommandLine &line, std::string *error);

  // Installs the ACPI table protocol over the tables the devices published (a machine without ACPI tables gets
  // none), so that they stay listed beside what drivers add.
  EFI_STATUS InstallAcpiTableProtocol(Machine &machine);
  // Loads and starts the configuration database service from its firmware file; EFI_SUCCESS when the command
  // line names none.
  EFI_STATUS StartPcdstore(Machine &machine);
  // Loads and starts the service drivers of the machine's devices (the network services for a network card,
  // the terminal for a serial port when it boots as firmware); the failing driver's name comes back in *failed.
  EFI_STATUS StartServiceDrivers(Machine &machine, std::string *failed);

 private:
  EFI_HANDLE serviceHandle_ = nullptr;  // the handle the firmware's own services share
  std::unique_ptr<firmware::VariableLock> variableLock_;
  std::unique_ptr<firmware::FirmwareVolume> volume_;
  std::unique_ptr<firmware::FirmwareVolume> menuVolume_;
  std::vector<std::uint8_t> pcdstoreImage_;
  struct ServiceImage {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<ServiceImage> serviceImages_;
};

}  // namespace hostfw
