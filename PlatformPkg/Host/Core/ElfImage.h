// Whether a file is an image this machine can run: a host-build image is an ELF shared object for this
// processor that carries its subsystem in a section of its own. Anything else is refused with the reason.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostfw {

inline constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION = 10;
inline constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11;
inline constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_RUNTIME_DRIVER = 12;

struct ImageCheck {
  EFI_STATUS status;   // EFI_SUCCESS, or why LoadImage refuses it
  std::string reason;  // for a refusal
  UINT16 subsystem = 0;
};

ImageCheck CheckImage(const std::vector<std::uint8_t> &bytes);

}  // namespace hostfw
