// Comparison of GUIDs for the machine's tables.
#pragma once

#include <Uefi.h>

#include <cstring>

namespace hostfw {

inline bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct GuidLess {
  bool operator()(const EFI_GUID &a, const EFI_GUID &b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

}  // namespace hostfw
