/*
 * Reads the start of the volume and has the freestanding parser turn it into a layout; a failed
 * read or a parser's reason becomes nothing plus a message.
 */
#include "Devices/Storage/Fat/FatLayout.h"

namespace hostfw::storage::fat {

std::optional<FatLayout> ReadLayout(const SectorIo &io, uint64_t volumeBytes, std::string &error) {
  uint8_t boot[FatCore::kBootSectorSize];
  if (EFI_ERROR(io.read(0, boot, sizeof boot))) {
    error = "the boot sector cannot be read";
    return std::nullopt;
  }
  FatLayout layout;
  if (const char *reason = FatCore::ParseLayout(boot, volumeBytes, layout); reason != nullptr) {
    error = reason;
    return std::nullopt;
  }
  return layout;
}

}  // namespace hostfw::storage::fat
