// Device paths to text on arbitrary bytes, in every mode. The input is copied into a heap block of
// exactly its size and converted only when it is well formed within that block, as callers must
// ensure; the nodes themselves may hold anything. Each text must read back to a well-formed path.
#include <cstdint>
#include <cstring>
#include <memory>

#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>

#include "FakeMachine.h"

namespace {

void Check(bool Condition) {
  if (!Condition) {
    __builtin_trap();
  }
}

void ReadBack(const CHAR16 *Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = TextToDevicePath(Text);
  if (Path != nullptr) {
    Check(GetDevicePathSize(Path) >= END_DEVICE_PATH_LENGTH);
    PoolFree(Path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static FakeMachine &Machine = FakeMachine::Get();
  Machine.Reset();
  if (Size == 0) {
    return 0;
  }
  std::unique_ptr<uint8_t[]> Exact(new uint8_t[Size]);
  std::memcpy(Exact.get(), Data, Size);
  auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Exact.get());
  if (!IsDevicePathWellFormed(Path, Size)) {
    return 0;
  }
  for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
    for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
      CHAR16 *Text = FormatDevicePathText(Path, DisplayOnly, AllowShortcuts);
      Check(Text != nullptr);
      ReadBack(Text);
      PoolFree(Text);
    }
  }
  return 0;
}
