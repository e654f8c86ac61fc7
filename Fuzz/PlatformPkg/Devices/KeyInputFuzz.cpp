// Bytes from a terminal and key scripts from files: both must decode without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Devices/Console/KeyDecoder.h"
#include "Devices/Console/KeyScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::string_view bytes(reinterpret_cast<const char *>(Data), Size);
  std::vector<EFI_KEY_DATA> keys;
  hostfw::console::KeyDecoder decoder;
  // Fed in two reads, so that sequences split across reads are exercised too.
  decoder.feed(bytes.substr(0, Size / 2), keys);
  decoder.feed(bytes.substr(Size / 2), keys);
  decoder.idle(keys);
  if (decoder.waiting()) {
    __builtin_trap();  // going quiet must settle every pending byte
  }
  hostfw::console::ParseKeyScript(bytes);
  return 0;
}
