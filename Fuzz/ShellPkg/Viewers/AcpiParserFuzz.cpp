// A table of any content given to the parsers that read only inside it (every one but the three that follow
// pointers to other tables): the field engine, the sub-structure walks, the hex dump and the checksum must
// stay inside the table (given here in a buffer of exactly its size) and end.
#include <FakeMachine.h>

#include <vector>

#include "AcpiView.h"

namespace {

constexpr ACPI_PARSER kParsers[] = {AcpiParseSpcr, AcpiParseBgrt, AcpiParseMcfg, AcpiParseDbg2, AcpiParseSrat,
                                    AcpiParseSlit, AcpiParseMadt, AcpiParseIort, AcpiParseGtdt};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const bool Started = (FakeMachine::Get().Reset(), true);
  (void)Started;
  FakeMachine::Get().Console.clear();
  if (Size < 1) {
    return 0;
  }
  std::vector<UINT8> Table(Data + 1, Data + Size);
  const UINT32 Length = UINT32(Table.size());
  AcpiHexDump(Table.data(), Length);
  AcpiVerifyChecksum(Table.data(), Length);
  kParsers[Data[0] % (sizeof(kParsers) / sizeof(kParsers[0]))](TRUE, Table.data(), Length, 0);
  if (Length >= kAcpiHeaderSize) {
    AcpiParseHeader(Table.data());
  }
  return 0;
}
