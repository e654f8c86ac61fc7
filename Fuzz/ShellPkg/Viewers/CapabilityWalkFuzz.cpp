// A function's configuration space of any content: pci -i's explanations of its header, its PCI Express
// capability structure and its extended capabilities must stay inside the 256-byte and 0xF00-byte copies the
// command makes (each given here in a buffer of exactly that size) and end on chains that loop.
#include <cstring>
#include <vector>

#include "PciCapabilities.h"
#include "PciExplain.h"
#include "ShellPrintStubs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<UINT8> Config(kPciConfigSize, 0);
  std::vector<UINT8> Extended(kPciExtendedSize, 0);
  std::memcpy(Config.data(), Data, Size < kPciConfigSize ? Size : kPciConfigSize);
  if (Size > kPciConfigSize) {
    std::memcpy(Extended.data(), Data + kPciConfigSize,
                Size - kPciConfigSize < kPciExtendedSize ? Size - kPciConfigSize : kPciExtendedSize);
  }
  mPciConfigBase = Config.data();
  PciExplainCommonHeader(Config.data());
  const UINT8 Express = PciFindExpressCapability(Config.data());
  const UINT16 Filter = Size > 0 && (Data[0] & 1) != 0 ? UINT16(Data[Size - 1]) : UINT16(0xFFFF);
  if (Express != 0) {
    PciExplainExpress(Config.data(), Express, Extended.data(), Filter);
  } else {
    PciExplainExtended(Extended.data(), Filter, Size > 1 ? Data[1] & 0x3F : 0);
  }
  mPciConfigBase = nullptr;
  return 0;
}
