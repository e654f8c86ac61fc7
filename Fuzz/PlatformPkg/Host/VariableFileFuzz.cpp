// The variables file is outside input: any bytes are refused with a reason or decoded, never read past.
#include "Core/VariableFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::string problem;
  const auto variables = hostfw::VariableFile::Decode(bytes, &problem);
  if (!variables && problem.empty()) {
    __builtin_trap();  // a refusal always says why
  }
  return 0;
}
