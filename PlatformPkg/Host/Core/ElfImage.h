// Whether a file is an image this machine can run: a host-build image is an ELF shared object for this
// processor that carries its subsystem in a section of its own, and its HII package list, when it has one,
// in another (as a PE32+ image carries it in its resources). Anything else is refused with the reason.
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
  std::vector<std::uint8_t> packageList;  // empty when the image has none
};

ImageCheck CheckImage(const std::vector<std::uint8_t> &bytes);

}  // namespace hostfw
