/*
 * Carries whole Ethernet frames between the card and a Linux TAP interface. Open attaches one
 * descriptor to the interface for frames and makes a separate socket for reading its flags; both
 * are owned by the link. Reads do not block, so an idle interface looks like an empty queue.
 */
#include "Devices/Network/TapLink.h"

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace hostfw::network {

TapLink::TapLink(storage::HostFd fd, storage::HostFd control, std::string name)
    : fd_(std::move(fd)), control_(std::move(control)), name_(std::move(name)) {}

std::unique_ptr<TapLink> TapLink::Open(const std::string &name, std::string &error) {
  if (name.empty() || name.size() >= IFNAMSIZ) {
    error = "--nic: a TAP name has 1 to " + std::to_string(IFNAMSIZ - 1) + " characters, not '" + name + "'";
    return nullptr;
  }
  storage::HostFd fd(::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    error = "--nic: cannot open /dev/net/tun: " + std::string(std::strerror(errno));
    return nullptr;
  }
  ifreq request{};
  // The request is zeroed and the name fills at most 15 of its 16 bytes, so it stays
  // null-terminated.
  std::memcpy(request.ifr_name, name.data(), name.size());
  // Without IFF_NO_PI the kernel would put a 4-byte header before each frame.
  request.ifr_flags = IFF_TAP | IFF_NO_PI;
  if (::ioctl(fd.get(), TUNSETIFF, &request) != 0) {
    error = "--nic: cannot attach to TAP " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  storage::HostFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!control) {
    error = "--nic: no socket to read the flags of " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<TapLink>(new TapLink(std::move(fd), std::move(control), name));
}

size_t TapLink::receive(uint8_t *buffer, size_t capacity, size_t *fullLength) {
  // One byte more than asked tells a frame that did not fit from one that filled the buffer exactly.
  uint8_t spare[1];
  iovec parts[2] = {{buffer, capacity}, {spare, sizeof spare}};
  const ssize_t got = ::readv(fd_.get(), parts, 2);
  // No waiting frame (EAGAIN) and a failed read look the same to the caller: nothing received.
  if (got <= 0) {
    *fullLength = 0;
    return 0;
  }
  *fullLength = size_t(got);
  return size_t(got) > capacity ? capacity : size_t(got);
}

bool TapLink::transmit(const uint8_t *frame, size_t length) {
  return ::write(fd_.get(), frame, length) == ssize_t(length);
}

bool TapLink::carrier() const {
  constexpr auto kFresh = std::chrono::milliseconds(1);
  const auto now = std::chrono::steady_clock::now();
  if (carrierRead_ && now - *carrierRead_ < kFresh) {
    return carrier_;
  }
  ifreq request{};
  std::memcpy(request.ifr_name, name_.data(), name_.size());
  // A failed query counts as no carrier, and that answer too is kept for the next millisecond.
  carrier_ = ::ioctl(control_.get(), SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_UP) != 0 &&
             (request.ifr_flags & IFF_RUNNING) != 0;
  carrierRead_ = now;
  return carrier_;
}

}  // namespace hostfw::network
