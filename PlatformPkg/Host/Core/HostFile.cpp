#include "HostFile.h"

#include <fstream>

namespace hostfw {

std::optional<std::vector<std::uint8_t>> ReadHostFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return std::nullopt;
  }
  const std::streamoff size = in.tellg();
  if (size < 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char *>(bytes.data()), size)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace hostfw
