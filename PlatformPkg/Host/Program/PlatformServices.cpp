#include "PlatformServices.h"

#include <HiiServices.h>

#include "Core/StatusName.h"

namespace hostfw {

bool InstallPlatformServices(Machine &machine, std::string *error) {
  EFI_HANDLE hii = nullptr;
  const EFI_STATUS status = HiiServicesInstall(machine.SystemTable(), &hii);
  if (EFI_ERROR(status)) {
    *error = "cannot install the HII services: " + StatusName(status);
    return false;
  }
  return true;
}

}  // namespace hostfw
