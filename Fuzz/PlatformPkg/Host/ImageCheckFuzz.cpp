// Image files are outside input: LoadImage's check refuses any bytes that are not an image of ours, with a
// reason, and never reads outside them.
#include "Core/ElfImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const hostfw::ImageCheck check = hostfw::CheckImage(std::vector<std::uint8_t>(data, data + size));
  if (EFI_ERROR(check.status) == check.reason.empty()) {
    __builtin_trap();  // a refusal always says why, and an accepted image has no reason
  }
  return 0;
}
