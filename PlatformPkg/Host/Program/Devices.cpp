#include "Devices.h"

namespace hostfw {

// The console and storage models attach here; until they do, asking for them is an error rather than a
// silent run without them.
bool AttachDevices(Machine &, const CommandLine &line, std::string *error) {
  if (!line.disks.empty() || !line.keys.empty() || !line.screen.empty()) {
    *error = "--disk, --keys and --screen are not available in this build yet";
    return false;
  }
  return true;
}

}  // namespace hostfw
