// Whole host files read in one go (images, variables files, scripts), never byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace hostfw {

// The file's bytes, or nothing when it cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadHostFile(const std::filesystem::path &path);

}  // namespace hostfw
