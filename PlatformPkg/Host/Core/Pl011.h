// A PL011 UART as the images' debug port sees it: transmitted bytes go to the serial sink at once, so the
// transmit FIFO always reads empty and never full; nothing is ever received.
#pragma once

#include "Core/Mmio.h"

#include <functional>

namespace hostfw {

class Pl011 : public MmioDevice {
 public:
  static constexpr UINT64 kSize = 0x1000;

  explicit Pl011(std::function<void(char)> transmit) : transmit_(std::move(transmit)) {}

  UINT64 Read(UINT64 offset, unsigned width) override;
  void Write(UINT64 offset, unsigned width, UINT64 value) override;

 private:
  std::function<void(char)> transmit_;
  UINT32 integerDivisor_ = 0;
  UINT32 fractionalDivisor_ = 0;
  UINT32 lineControl_ = 0;
  UINT32 control_ = 0x300;  // transmit and receive enabled, UART disabled: the reset value
  UINT32 interruptMask_ = 0;
  UINT32 fifoLevel_ = 0x12;
  UINT32 dmaControl_ = 0;
};

}  // namespace hostfw
