// The variables file: "VYXVARS1", a 32-bit count, then per variable its GUID, 32-bit attributes, name size
// and data size, the UCS-2 name with its NUL and the data; a CRC-32 of all that ends the file. Little-endian.
#pragma once

#include "Core/Variables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostfw {

class VariableFile {
 public:
  static std::vector<std::uint8_t> Encode(const Variables &store);
  // Nothing when the bytes are not a valid file; `problem` then says why.
  static std::optional<std::vector<Variables::Variable>> Decode(const std::vector<std::uint8_t> &bytes,
                                                                std::string *problem);
};

}  // namespace hostfw
