// The network cards of a run, in option order: each a handle with its PCI-rooted device path, simple
// network over its TAP device and adapter information.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "Devices/Network/SimpleNetworkDevice.h"
#include "Devices/Setup/DeviceOptions.h"

namespace hostfw::devices {

class NetworkDevices {
 public:
  // Empty, with the reason in error, when a TAP device cannot be attached.
  static std::unique_ptr<NetworkDevices> Create(const std::vector<NicOption> &nics, std::string &error);

  bool empty() const { return cards_.empty(); }
  EFI_STATUS install(Machine &machine);

 private:
  struct Card {
    std::vector<uint8_t> devicePath;
    std::unique_ptr<network::SimpleNetworkDevice> device;
    int tap = -1;  // the link's descriptor, whose frames end the machine's idle waits
  };

  std::vector<Card> cards_;
};

}  // namespace hostfw::devices
