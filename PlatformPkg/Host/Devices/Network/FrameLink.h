// Where a network card's frames go: a TAP device on the host, or a test's own wire.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostfw::network {

class FrameLink {
 public:
  virtual ~FrameLink() = default;
  // Copies the next frame into buffer (at most capacity bytes) and returns the bytes copied, with the
  // frame's whole length in *fullLength; 0 when no frame waits.
  virtual size_t receive(uint8_t *buffer, size_t capacity, size_t *fullLength) = 0;
  virtual bool transmit(const uint8_t *frame, size_t length) = 0;
  virtual bool carrier() const = 0;
};

}  // namespace hostfw::network
