// The firmware services hostfw installs at boot, as a real firmware's own drivers would: those written in
// UEFI terms (PlatformPkg/Services), the platform language, variable locking, and with --pcdstore the
// configuration database's firmware file and the earlier phase's hand-off blocks, and with --menu the boot
// menu application's firmware file.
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

  // Loads and starts the configuration database service from its firmware file; EFI_SUCCESS when the command
  // line names none.
  EFI_STATUS StartPcdstore(Machine &machine);

 private:
  std::unique_ptr<firmware::VariableLock> variableLock_;
  std::unique_ptr<firmware::FirmwareVolume> volume_;
  std::unique_ptr<firmware::FirmwareVolume> menuVolume_;
  std::vector<std::uint8_t> pcdstoreImage_;
};

}  // namespace hostfw
