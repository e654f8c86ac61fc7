// A Linux TAP device as a link: whole Ethernet frames in and out, never blocking, and its carrier.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
  // Readable when a frame waits.
  int descriptor() const { return fd_.get(); }
  size_t receive(uint8_t *buffer, size_t capacity, size_t *fullLength) override;
  bool transmit(const uint8_t *frame, size_t length) override;
  // Up with its carrier on, as the kernel reported the interface within the last millisecond.
  bool carrier() const override;

 private:
  TapLink(storage::HostFd fd, storage::HostFd control, std::string name);

  storage::HostFd fd_;
  storage::HostFd control_;  // a socket for the interface's flags
  std::string name_;
  // Cards are asked on every poll, and asking the kernel is a system call.
  mutable bool carrier_ = false;
  mutable std::optional<std::chrono::steady_clock::time_point> carrierRead_;
};

}  // namespace hostfw::network
