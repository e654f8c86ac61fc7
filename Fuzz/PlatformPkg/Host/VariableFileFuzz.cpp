// The variables file is outside input: any bytes are refused with a reason or decoded, never read past. Each
// input is also tried with its checksum made right, so that mutations reach the records behind it.
#include "Core/Crc32.h"
#include "Core/VariableFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Decode(const std::vector<std::uint8_t> &bytes) {
  std::string problem;
  const auto variables = hostfw::VariableFile::Decode(bytes, &problem);
  if (!variables && problem.empty()) {
    __builtin_trap();  // a refusal always says why
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  Decode(bytes);
  if (bytes.size() >= sizeof(std::uint32_t)) {
    const std::size_t end = bytes.size() - sizeof(std::uint32_t);
    const std::uint32_t crc = hostfw::Crc32(bytes.data(), end);
    std::memcpy(bytes.data() + end, &crc, sizeof crc);
    Decode(bytes);
  }
  return 0;
}
