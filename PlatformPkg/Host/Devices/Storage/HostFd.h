// An owned host file descriptor, and the status a failed host call stands for.
#pragma once

#include <unistd.h>

#include <utility>

#include "Uefi.h"

namespace hostfw::storage {

class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HostFd &operator=(HostFd &&other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~HostFd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

EFI_STATUS StatusFromErrno(int error);

}  // namespace hostfw::storage
