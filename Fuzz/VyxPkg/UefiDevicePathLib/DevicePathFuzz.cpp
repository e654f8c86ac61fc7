// Device-path walkers on arbitrary bytes. The input is copied into a heap block of exactly its size,
// so a walk past it is an address-sanitizer finding. Only a path found well formed within the
// buffer is handed to the functions that trust their input.
#include <cstdint>
#include <cstring>
#include <memory>

#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>

#include "FakeMachine.h"

namespace {

void Check(bool Condition) {
  if (!Condition) {
    __builtin_trap();
  }
}

void FreePath(EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path != nullptr) {
    PoolFree(Path);
  }
}

void Exercise(EFI_DEVICE_PATH_PROTOCOL *Path, size_t Size) {
  const UINTN Measured = GetDevicePathSize(Path);
  Check(Measured >= END_DEVICE_PATH_LENGTH && Measured <= Size);

  EFI_DEVICE_PATH_PROTOCOL *Copy = DuplicateDevicePath(Path);
  Check(Copy != nullptr && std::memcmp(Copy, Path, Measured) == 0);
  EFI_DEVICE_PATH_PROTOCOL *Doubled = AppendDevicePath(Path, Copy);
  Check(Doubled != nullptr && GetDevicePathSize(Doubled) == 2 * Measured - END_DEVICE_PATH_LENGTH);
  EFI_DEVICE_PATH_PROTOCOL *Instances = AddDevicePathInstance(Path, Copy);
  Check(Instances != nullptr && GetDevicePathSize(Instances) == 2 * Measured);

  // Taking the instances apart again walks the whole joined path; each instance end, however long,
  // comes back as a 4-byte end node.
  UINTN Total = 0;
  EFI_DEVICE_PATH_PROTOCOL *Cursor = Instances;
  while (Cursor != nullptr) {
    UINTN InstanceSize = 0;
    EFI_DEVICE_PATH_PROTOCOL *Instance = NextDevicePathInstance(&Cursor, &InstanceSize);
    Check(Instance != nullptr && GetDevicePathSize(Instance) == InstanceSize);
    Total += InstanceSize;
    FreePath(Instance);
  }
  Check(Total >= 2 * END_DEVICE_PATH_LENGTH && Total <= 2 * Measured);

  FreePath(Copy);
  FreePath(Doubled);
  FreePath(Instances);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  static FakeMachine &Machine = FakeMachine::Get();
  Machine.Reset();
  std::unique_ptr<uint8_t[]> Exact(new uint8_t[Size]);
  if (Size != 0) {
    std::memcpy(Exact.get(), Data, Size);
  }
  auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Exact.get());
  if (Size != 0 && IsDevicePathWellFormed(Path, Size)) {
    Exercise(Path, Size);
  }
  return 0;
}
