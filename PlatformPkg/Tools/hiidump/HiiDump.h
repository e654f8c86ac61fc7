// Prints HII package lists as text. Written from the binary formats alone, without the HII services'
// parser, so that tests can check the services and the builders against an independent reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HiiDump {

// A sequence of package lists, as exported. Malformed input ends the text with an "error:" line.
std::string PackageLists(const uint8_t *Data, size_t Size);

// One package (header included), indented by Indent spaces.
std::string Package(const uint8_t *Data, size_t Size, int Indent = 0);

}  // namespace HiiDump
