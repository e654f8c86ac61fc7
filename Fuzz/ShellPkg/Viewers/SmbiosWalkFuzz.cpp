// A structure table of any content: the walk to the end structure, every structure's strings and its
// interpretation under each version must stay inside the table (given here in a buffer of exactly its size).
// A memory-mapped event log is pointed, as the firmware would place it, at the input's tail.
#include <FakeMachine.h>
#include <Library/BaseLib.h>

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "LibSmbiosView.h"
#include "ShellPrintStubs.h"

namespace {

constexpr size_t kPage = 4096;

// The log area ends where a page that cannot be read begins, below 4 GiB as a 32-bit address needs: a read past
// its end faults.
uint8_t *GuardedArea() {
  static uint8_t *const Area = [] {
    void *Pages = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (Pages == MAP_FAILED) {
      std::abort();
    }
    mprotect(static_cast<uint8_t *>(Pages) + kPage, kPage, PROT_NONE);
    return static_cast<uint8_t *>(Pages);
  }();
  return Area;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static const bool Started = (FakeMachine::Get().Reset(), true);
  (void)Started;
  FakeMachine::Get().Console.clear();
  if (Size < 2) {
    return 0;
  }
  const size_t LogSize = Data[0] % 64 < Size - 1 ? Data[0] % 64 : Size - 1;
  const size_t TableSize = Size - 1 - LogSize;
  std::vector<UINT8> Table(Data + 1, Data + 1 + TableSize);
  uint8_t *Log = GuardedArea() + kPage - LogSize;
  std::memcpy(Log, Data + 1 + TableSize, LogSize);
  mSmbiosVersionMajor = UINT8(2 + (Data[0] >> 7));
  mSmbiosVersionMinor = UINT8((Data[0] >> 6) & 1 ? 8 : 0);
  mSmbiosCurrentTable = {Table.data(), Table.size()};
  for (CONST UINT8 *Structure = Table.data(); Structure != nullptr;) {
    const UINTN Length = SmbiosStructureSize(mSmbiosCurrentTable, Structure);
    if (Length == 0) {
      break;
    }
    if (Structure[0] == 15 && Structure[1] >= 0x14) {
      // The log area lies where the platform put it; the structure's length field says how much there is.
      std::vector<UINT8> Copy(Structure, Structure + Length);
      UnalignedWrite32(Copy.data() + 0x10, UINT32(reinterpret_cast<UINTN>(Log)));
      UnalignedWrite16(Copy.data() + 0x04, UINT16(LogSize));
      SMBIOS_TABLE_VIEW Saved = mSmbiosCurrentTable;
      mSmbiosCurrentTable = {Copy.data(), Copy.size()};
      SmbiosShowStructure(Copy.data(), SHOW_ALL);
      mSmbiosCurrentTable = Saved;
    } else {
      SmbiosShowStructure(Structure, SHOW_ALL);
    }
    if (Structure[0] == SMBIOS_TYPE_END_OF_TABLE) {
      break;
    }
    SmbiosGetString(&Structure, 0xFFFF);
  }
  mSmbiosCurrentTable = {nullptr, 0};
  return 0;
}
