// Builds a device path node by node into bytes that can be installed on a handle.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Protocol/DevicePath.h"

namespace hostfw::devicepaths {

class DevicePathBuilder {
 public:
  DevicePathBuilder &pciRoot(UINT32 uid);
  DevicePathBuilder &pci(UINT8 device, UINT8 function);
  DevicePathBuilder &acpi(UINT32 hid, UINT32 uid);
  DevicePathBuilder &uart(UINT64 baudRate, UINT8 dataBits, UINT8 parity, UINT8 stopBits);
  DevicePathBuilder &mac(const uint8_t (&address)[6], UINT8 ifType);
  DevicePathBuilder &vendor(UINT8 type, UINT8 subType, const EFI_GUID &guid);
  DevicePathBuilder &hardDrive(UINT32 partitionNumber, UINT64 start, UINT64 size, UINT32 mbrSignature);
  DevicePathBuilder &filePath(std::u16string_view name);
  DevicePathBuilder &firmwareVolume(const EFI_GUID &volume);
  DevicePathBuilder &firmwareFile(const EFI_GUID &file);
  // The path with its end node.
  std::vector<uint8_t> end() const;

 private:
  template <typename Node>
  DevicePathBuilder &append(Node node, UINT8 type, UINT8 subType);

  std::vector<uint8_t> bytes_;
};

}  // namespace hostfw::devicepaths
