// Where LoadImage finds an image's bytes for a device path: a simple file system under the path (its file
// path nodes name the file), or a load-file protocol.
#pragma once

#include <Uefi.h>

#include "Core/ProtocolDatabase.h"

#include <cstdint>
#include <vector>

namespace hostfw {

struct ImageBytes {
  std::vector<std::uint8_t> bytes;
  EFI_HANDLE device = nullptr;
  const EFI_DEVICE_PATH_PROTOCOL *remaining = nullptr;  // the part of the path after the device
};

EFI_STATUS ReadImageFromDevice(ProtocolDatabase &protocols, BOOLEAN bootPolicy, const EFI_DEVICE_PATH_PROTOCOL *path,
                               ImageBytes *out);

}  // namespace hostfw
