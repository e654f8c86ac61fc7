// Memory-mapped I/O from images, routed by address to the device models. Images reach it through the host
// MMIO table in the configuration table; an address no model claims reads as all ones and ignores writes.
#pragma once

#include <Uefi.h>

#include <Guid/HostMmio.h>

#include <map>

namespace hostfw {

class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  // Offsets are from the device's base; width is 1, 2, 4 or 8 bytes.
  virtual UINT64 Read(UINT64 offset, unsigned width) = 0;
  virtual void Write(UINT64 offset, unsigned width, UINT64 value) = 0;
};

class MmioBus {
 public:
  MmioBus();

  // False when the range overlaps a device already there.
  bool Add(UINT64 base, UINT64 size, MmioDevice &device);
  UINT64 Read(UINT64 address, UINTN width);
  void Write(UINT64 address, UINTN width, UINT64 value);
  VYX_HOST_MMIO_TABLE *Table() { return &table_; }

 private:
  struct Range {
    UINT64 size;
    MmioDevice *device;
  };
  // The device whose range holds the whole access, with the access's offset in it.
  MmioDevice *Route(UINT64 address, UINTN width, UINT64 *offset);

  std::map<UINT64, Range> ranges_;
  VYX_HOST_MMIO_TABLE table_;
};

}  // namespace hostfw
