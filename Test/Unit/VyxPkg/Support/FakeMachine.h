// A small machine for the base library's tests: hostfw's MMIO table with a PL011 model at the
// debug UART's base, a pool that catches bad frees, a console that records its text, and the
// protocols, variables and configuration tables a test gives it.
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
  // Pool: live buffers, and a switch that makes the next allocations fail, at once or after
  // AllocationsBeforeFailure more successes (negative: never).
  std::map<VOID *, UINTN> Live;
  bool FailAllocations = false;
  int AllocationsBeforeFailure = -1;
  std::u16string Console;
  EFI_STATUS ConsoleStatus = EFI_SUCCESS;

  // HandleProtocol and LocateProtocol answer from these; GetVariable from Variables.
  std::map<std::pair<EFI_HANDLE, std::string>, VOID *> Protocols;
  std::map<std::pair<std::u16string, std::string>, std::vector<UINT8>> Variables;
  void InstallProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid, VOID *Interface);
  void SetVariable(const std::u16string &Name, const EFI_GUID &Guid, std::vector<UINT8> Data);
  // After the MMIO table, which is always first.
  void AddConfigurationTable(const EFI_GUID &Guid, VOID *Table);

  // Back to a fresh UART, pool, console, protocols, variables and tables, with gImageHandle, gST,
  // gBS and gRT pointing at this machine.
  void Reset();

  EFI_SYSTEM_TABLE SystemTable{};
  EFI_BOOT_SERVICES BootServices{};
  EFI_RUNTIME_SERVICES RuntimeServices{};
  std::vector<EFI_CONFIGURATION_TABLE> Tables;

 private:
  FakeMachine();
};
