/*
 * Emulates CPU memory and port access on two byte arrays. Create loads the memory region and
 * remembers its file, install publishes the protocol, and finish saves what callers have written.
 * The four protocol functions differ only in the space and the direction they pass to Access,
 * which does the checking and the copying. Its checks all come before the first copy, so a refused
 * access leaves both the space and the buffer as they were.
 */
#include "Devices/CpuIo/CpuIo2.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace hostfw::devices {

std::unique_ptr<CpuIo2> CpuIo2::Create(const std::string &path, uint64_t base, std::string &error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "--cpu-memory: cannot read " + path;
    return nullptr;
  }
  std::unique_ptr<CpuIo2> device(new CpuIo2());
  device->io_ = {0, std::vector<uint8_t>(kIoPorts)};
  device->memory_ = {base, std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {})};
  // The last byte's address must not wrap: at base 0xFFFFFFFFFFFFF000 a file of 0x1000 bytes just
  // fits, and one byte more brings the sum round to 0. The empty case is tested first because it
  // has no last byte.
  if (device->memory_.bytes.empty() || base + device->memory_.bytes.size() - 1 < base) {
    error = "--cpu-memory: " + path + " is empty or runs past the end of the address space";
    return nullptr;
  }
  device->file_ = path;
  return device;
}

EFI_STATUS CpuIo2::install(Machine &machine) {
  return machine.BootServices()->InstallProtocolInterface(&handle_, &gEfiCpuIo2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                                          &bound_.protocol);
}

// The file is truncated and the whole region written. Nothing resizes memory_ after Create, so the
// length is the one that was loaded.
bool CpuIo2::finish(std::string &error) {
  std::ofstream file(file_, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char *>(memory_.bytes.data()), std::streamsize(memory_.bytes.size()));
  if (!file) {
    error = "--cpu-memory: cannot write " + file_;
    return false;
  }
  return true;
}

EFI_STATUS CpuIo2::Access(Space &space, bool write, EFI_CPU_IO_PROTOCOL_WIDTH width, UINT64 address, UINTN count,
                          VOID *buffer) {
  if (buffer == nullptr || width >= EfiCpuIoWidthMaximum) {
    return EFI_INVALID_PARAMETER;
  }
  // The widths come in groups of four, plain, FIFO and fill, each running from 8 to 64 bits, so
  // the low two bits give the size: EfiCpuIoWidthFifoUint16 is 5, 5 & 3 is 1, and the unit is 2
  // bytes.
  const uint64_t unit = uint64_t(1) << (width & 3);
  const bool fifo = width >= EfiCpuIoWidthFifoUint8 && width <= EfiCpuIoWidthFifoUint64;
  const bool fill = width >= EfiCpuIoWidthFillUint8;
  // Alignment is judged on the address the caller gave, not on the offset into the space.
  if ((address & (unit - 1)) != 0) {
    return EFI_UNSUPPORTED;
  }
  // A zero count needs an aligned address but not one inside the space, as the range is checked
  // later.
  if (count == 0) {
    return EFI_SUCCESS;
  }
  // The whole range, computed without overflow, must lie in the space.
  const uint64_t span = fifo ? unit : (count > UINT64_MAX / unit ? UINT64_MAX : count * unit);
  const uint64_t size = space.bytes.size();
  // Each test makes the next subtraction valid, so nothing wraps below zero. For ports, a 16-bit
  // access at 0xFFFE has 2 bytes left: count 1 spans 2 and passes, count 2 spans 4 and is refused.
  if (address < space.base || address - space.base > size || span > size - (address - space.base)) {
    return EFI_UNSUPPORTED;
  }
  uint8_t *at = space.bytes.data() + (address - space.base);
  auto *data = static_cast<uint8_t *>(buffer);
  for (UINTN index = 0; index < count; ++index) {
    // A FIFO access stays on one address while the buffer advances, which is why its span is a
    // single unit whatever the count.
    uint8_t *place = at + (fifo ? 0 : index * unit);
    // A fill access is the reverse: the first buffer element is repeated over the range. On a
    // read, each unit overwrites the one before, so the last remains.
    uint8_t *value = data + (fill ? 0 : index * unit);
    write ? std::memcpy(place, value, unit) : std::memcpy(value, place, unit);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CpuIo2::MemRead(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                  UINTN Count, VOID *Buffer) {
  return This == nullptr ? EFI_INVALID_PARAMETER
                         : Access(BoundProtocol<EFI_CPU_IO2_PROTOCOL, CpuIo2>::From(This).memory_, false, Width,
                                  Address, Count, Buffer);
}

EFI_STATUS EFIAPI CpuIo2::MemWrite(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                   UINTN Count, VOID *Buffer) {
  return This == nullptr ? EFI_INVALID_PARAMETER
                         : Access(BoundProtocol<EFI_CPU_IO2_PROTOCOL, CpuIo2>::From(This).memory_, true, Width, Address,
                                  Count, Buffer);
}

EFI_STATUS EFIAPI CpuIo2::IoRead(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                 UINTN Count, VOID *Buffer) {
  return This == nullptr ? EFI_INVALID_PARAMETER
                         : Access(BoundProtocol<EFI_CPU_IO2_PROTOCOL, CpuIo2>::From(This).io_, false, Width, Address,
                                  Count, Buffer);
}

EFI_STATUS EFIAPI CpuIo2::IoWrite(EFI_CPU_IO2_PROTOCOL *This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                  UINTN Count, VOID *Buffer) {
  return This == nullptr
             ? EFI_INVALID_PARAMETER
             : Access(BoundProtocol<EFI_CPU_IO2_PROTOCOL, CpuIo2>::From(This).io_, true, Width, Address, Count, Buffer);
}

}  // namespace hostfw::devices
