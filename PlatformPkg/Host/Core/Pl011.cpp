/*
 * Answers register reads and writes for a serial port that only sends. A write to the data
 * register calls the transmit function directly, while the configuration registers just store a
 * masked value for later reads and have no effect on sending. Status reads are constant, so no
 * state passes from a write to the flags.
 */
#include "Core/Pl011.h"

namespace hostfw {
namespace {

enum : UINT64 {
  kData = 0x00,
  kErrorClear = 0x04,
  kFlags = 0x18,
  kIntegerDivisor = 0x24,
  kFractionalDivisor = 0x28,
  kLineControl = 0x2C,
  kControl = 0x30,
  kFifoLevel = 0x34,
  kInterruptMask = 0x38,
  kRawInterrupt = 0x3C,
  kMaskedInterrupt = 0x40,
  kInterruptClear = 0x44,
  kDmaControl = 0x48,
  kIdentification = 0xFE0,
};

constexpr UINT32 kTransmitEmpty = 0x80;
constexpr UINT32 kReceiveEmpty = 0x10;
// The peripheral and cell identification registers, 0xFE0 to 0xFFC.
constexpr UINT8 kIdentity[8] = {0x11, 0x10, 0x34, 0x00, 0x0D, 0xF0, 0x05, 0xB1};

}  // namespace

UINT64 Pl011::Read(UINT64 offset, unsigned) {
  switch (offset) {
    case kFlags:
      // Constant flags mean that code polling for an idle transmitter goes on at once, and code
      // polling for input finds none.
      return kTransmitEmpty | kReceiveEmpty;
    case kIntegerDivisor:
      return integerDivisor_;
    case kFractionalDivisor:
      return fractionalDivisor_;
    case kLineControl:
      return lineControl_;
    case kControl:
      return control_;
    case kFifoLevel:
      return fifoLevel_;
    case kInterruptMask:
      return interruptMask_;
    case kDmaControl:
      return dmaControl_;
    default:
      break;
  }
  // Eight registers of four bytes each: offset 0xFE8 gives index 2 and reads 0x34, while an
  // unaligned 0xFE9 falls through to 0.
  if (offset >= kIdentification && offset < kIdentification + 4 * sizeof kIdentity && offset % 4 == 0) {
    return kIdentity[(offset - kIdentification) / 4];
  }
  return 0;  // the data register with nothing received, the error and interrupt status registers
}

void Pl011::Write(UINT64 offset, unsigned, UINT64 value) {
  const auto word = UINT32(value);
  switch (offset) {
    case kData:
      // Sent whatever control_ holds, so output appears even before the UART is enabled.
      transmit_(char(value & 0xFF));
      break;
    case kIntegerDivisor:
      // The masks drop bits outside the stored field, so writing 0x12345 reads back as 0x2345.
      integerDivisor_ = word & 0xFFFF;
      break;
    case kFractionalDivisor:
      fractionalDivisor_ = word & 0x3F;
      break;
    case kLineControl:
      lineControl_ = word & 0xFF;
      break;
    case kControl:
      control_ = word & 0xFF87;
      break;
    case kFifoLevel:
      fifoLevel_ = word & 0x3F;
      break;
    case kInterruptMask:
      interruptMask_ = word & 0x7FF;
      break;
    case kDmaControl:
      dmaControl_ = word & 0x7;
      break;
    case kErrorClear:
    case kInterruptClear:
    case kRawInterrupt:
    case kMaskedInterrupt:
    default:
      break;  // nothing to clear, and read-only registers ignore writes
  }
}

}  // namespace hostfw
