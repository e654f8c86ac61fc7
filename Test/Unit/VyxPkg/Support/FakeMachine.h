// A small machine for the base library's tests: hostfw's MMIO table with a PL011 model at the
// debug UART's base, a pool that catches bad frees, and a console that records its text.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MmioAccess {
  bool Write;
  UINTN Address;
  UINTN Width;
  UINT64 Value;
  bool operator==(const MmioAccess &) const = default;
};

class FakeUart {
 public:
  // Register values as the model answers them; FLAGS reads as programmed.
  std::map<UINTN, UINT32> Registers;
  std::string Transmitted;
  // Every access to the UART's registers, in order.
  std::vector<MmioAccess> Accesses;

  void Reset();
  std::string TakeTransmitted() { return std::exchange(Transmitted, {}); }
};

class FakeMachine {
 public:
  static FakeMachine &Get();

  FakeUart Uart;
  // Accesses outside the UART; loads there give LoadValue.
  std::vector<MmioAccess> OtherAccesses;
  UINT64 LoadValue = 0;
  // Pool: live buffers, and a switch that makes the next allocations fail.
  std::map<VOID *, UINTN> Live;
  bool FailAllocations = false;
  std::u16string Console;
  EFI_STATUS ConsoleStatus = EFI_SUCCESS;

  // Back to a fresh UART, pool and console, with gST and gBS pointing at this machine.
  void Reset();

  EFI_SYSTEM_TABLE SystemTable{};
  EFI_BOOT_SERVICES BootServices{};

 private:
  FakeMachine();
};
