// A minimal firmware for unit tests of image libraries: tracked pool with failure injection, a
// protocol registry, variables, configuration tables and a debug port that records assertion reports.
// Tests that need a whole machine use hostfw's instead.
#pragma once

#include <csetjmp>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Uefi.h>
#include <Guid/HostMmio.h>

class TestFirmware {
 public:
  TestFirmware();
  ~TestFirmware();
  TestFirmware(const TestFirmware &) = delete;
  TestFirmware &operator=(const TestFirmware &) = delete;

  EFI_SYSTEM_TABLE *SystemTable() { return &mSystemTable; }
  // The firmware the libraries run on now, or NULL.
  static TestFirmware *Active() { return Current; }

  // Pool: every live block, and a countdown after which AllocatePool fails (0: never).
  size_t LiveBlocks() const { return mLive.size(); }
  bool IsLive(const void *Block) const { return mLive.count(const_cast<void *>(Block)) != 0; }
  void FailAllocationAfter(size_t Successes) { mFailAfter = Successes + 1; }

  void InstallProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid, void *Interface);
  void SetVariable(const std::u16string &Name, const EFI_GUID &Guid, std::vector<UINT8> Data);
  void AddConfigurationTable(const EFI_GUID &Guid, void *Table);

  // The text of the assertion reports so far.
  const std::string &DebugOutput() const { return mDebugOutput; }

 private:
  static TestFirmware *Current;
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  static EFI_STATUS EFIAPI FreePool(VOID *Buffer);
  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID *Guid, VOID **Interface);
  static EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *Guid, VOID *Registration, VOID **Interface);
  static EFI_STATUS EFIAPI GetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size, VOID *Data);
  static UINT64 EFIAPI MmioRead(UINTN Address, UINTN Width);
  static VOID EFIAPI MmioWrite(UINTN Address, UINTN Width, UINT64 Value);

  EFI_SYSTEM_TABLE mSystemTable{};
  EFI_BOOT_SERVICES mBootServices{};
  EFI_RUNTIME_SERVICES mRuntimeServices{};
  VYX_HOST_MMIO_TABLE mMmio{};
  std::vector<EFI_CONFIGURATION_TABLE> mTables;
  std::set<void *> mLive;
  size_t mFailAfter = 0;
  std::map<std::pair<EFI_HANDLE, std::string>, void *> mProtocols;
  std::map<std::pair<std::u16string, std::string>, std::vector<UINT8>> mVariables;
  std::string mDebugOutput;
};

// Runs Body and reports whether an assertion stopped it; the report text is in DebugOutput().
bool Asserts(void (*Body)(void *), void *Context);
template <typename Function>
bool Asserts(Function &&Body) {
  return Asserts([](void *Context) { (*static_cast<Function *>(Context))(); }, &Body);
}
