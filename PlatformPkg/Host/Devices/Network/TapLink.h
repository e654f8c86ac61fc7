// A Linux TAP device as a link: whole Ethernet frames in and out, never blocking, and its carrier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Devices/Network/FrameLink.h"
#include "Devices/Storage/HostFd.h"

namespace hostfw::network {

class TapLink final : public FrameLink {
 public:
  // Attaches to the TAP device NAME of this process's network namespace (made there beforehand, or made
  // now when it does not exist); empty with the reason when it cannot.
  static std::unique_ptr<TapLink> Open(const std::string &name, std::string &error);

  const std::string &name() const { return name_; }
  size_t receive(uint8_t *buffer, size_t capacity, size_t *fullLength) override;
  bool transmit(const uint8_t *frame, size_t length) override;
  // Up with its carrier on, as the kernel reports the interface.
  bool carrier() const override;

 private:
  TapLink(storage::HostFd fd, storage::HostFd control, std::string name);

  storage::HostFd fd_;
  storage::HostFd control_;  // a socket for the interface's flags
  std::string name_;
};

}  // namespace hostfw::network
