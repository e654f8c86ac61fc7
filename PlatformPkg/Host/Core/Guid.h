// Comparison and text of GUIDs for the machine's tables.
#pragma once

#include <Uefi.h>

#include <cstring>
#include <string>

namespace hostfw {

inline bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct GuidLess {
  bool operator()(const EFI_GUID &a, const EFI_GUID &b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// The registry form, for messages: 8-4-4-4-12 upper-case hexadecimal digits.
std::string GuidText(const EFI_GUID &guid);

}  // namespace hostfw
