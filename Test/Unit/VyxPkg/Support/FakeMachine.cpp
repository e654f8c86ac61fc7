/*
 * Plays the firmware for library code under test: calls through the boot services, runtime
 * services and MMIO tables land in the functions here, which find their state through the single
 * FakeMachine. Tests program that state beforehand and read the recorded accesses, text and live
 * buffers afterwards. The constructor wires the tables once, while Reset empties the state and
 * publishes the tables to the libraries again.
 */
#include "FakeMachine.h"

#include <Guid/HostMmio.h>
#include <Library/IoLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/SimpleTextOut.h>

#include <cstdlib>
#include <cstring>

namespace {

// Offsets 0 to 0xFFF from the base go to the UART model; an access at 0x1000 is logged in
// OtherAccesses.
constexpr UINTN UartWindow = 0x1000;

bool IsUart(UINTN Address) {
  return Address >= PcdDebugUartBase && Address < PcdDebugUartBase + UartWindow;
}

UINT64 EFIAPI Read(UINTN Address, UINTN Width) {
  FakeMachine &Machine = FakeMachine::Get();
  if (!IsUart(Address)) {
    Machine.OtherAccesses.push_back({false, Address, Width, 0});
    return Machine.LoadValue;
  }
  FakeUart &Uart = Machine.Uart;
  const UINTN Offset = Address - PcdDebugUartBase;
  Uart.Accesses.push_back({false, Offset, Width, 0});
  // A register that was neither programmed nor written reads as 0, and find keeps the read from
  // creating an entry.
  auto Found = Uart.Registers.find(Offset);
  return Found == Uart.Registers.end() ? 0 : Found->second;
}

void EFIAPI Write(UINTN Address, UINTN Width, UINT64 Value) {
  FakeMachine &Machine = FakeMachine::Get();
  if (!IsUart(Address)) {
    Machine.OtherAccesses.push_back({true, Address, Width, Value});
    return;
  }
  FakeUart &Uart = Machine.Uart;
  const UINTN Offset = Address - PcdDebugUartBase;
  Uart.Accesses.push_back({true, Offset, Width, Value});
  // Data stores become text and flag stores are only logged, so reading either register gives what
  // the test programmed, or 0. The other registers keep the low 32 bits of what is written.
  if (Offset == DEBUG_UART_DATA) {
    Uart.Transmitted.push_back(static_cast<char>(Value));
  } else if (Offset != DEBUG_UART_FLAGS) {
    Uart.Registers[Offset] = static_cast<UINT32>(Value);
  }
}

VYX_HOST_MMIO_TABLE mMmioTable = {VYX_HOST_MMIO_TABLE_REVISION, Read, Write};

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  FakeMachine &Machine = FakeMachine::Get();
  if (Type != EfiBootServicesData || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // With a count of 2, two calls succeed and bring it to 0, and the third turns FailAllocations
  // on. From then on every call fails until the count is changed as well, because a count of 0
  // sets the switch again.
  if (Machine.AllocationsBeforeFailure == 0) {
    Machine.FailAllocations = true;
  } else if (Machine.AllocationsBeforeFailure > 0) {
    Machine.AllocationsBeforeFailure--;
  }
  if (Machine.FailAllocations) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  Machine.Live[*Buffer] = Size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePool(VOID *Buffer) {
  FakeMachine &Machine = FakeMachine::Get();
  // Erasing doubles as the ownership check: a pointer not handed out by this pool, or one freed
  // twice, is refused before std::free sees it.
  if (Machine.Live.erase(Buffer) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *String) {
  FakeMachine &Machine = FakeMachine::Get();
  // The text is recorded even when ConsoleStatus makes the call report an error.
  Machine.Console += String;
  return Machine.ConsoleStatus;
}

std::string GuidKey(const EFI_GUID *Guid) {
  // EFI_GUID has no ordering for use in a map key, so its raw bytes serve as one. The explicit
  // length keeps zero bytes inside the GUID from cutting the string short.
  return std::string(reinterpret_cast<const char *>(Guid), sizeof(EFI_GUID));
}

EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, EFI_GUID *Guid, VOID **Interface) {
  FakeMachine &Machine = FakeMachine::Get();
  auto Found = Machine.Protocols.find({Handle, GuidKey(Guid)});
  if (Found == Machine.Protocols.end()) {
    // An unknown handle and a missing protocol look the same, and *Interface stays untouched,
    // whereas LocateProtocol sets it to NULL on a miss.
    return EFI_UNSUPPORTED;
  }
  *Interface = Found->second;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LocateProtocol(EFI_GUID *Guid, VOID *, VOID **Interface) {
  // Walks in map order, so with several handles carrying the protocol the lowest handle wins, not
  // the first installed.
  for (const auto &[HandleAndGuid, Found] : FakeMachine::Get().Protocols) {
    if (HandleAndGuid.second == GuidKey(Guid)) {
      *Interface = Found;
      return EFI_SUCCESS;
    }
  }
  *Interface = nullptr;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI GetVariable(CHAR16 *Name, EFI_GUID *Guid, UINT32 *, UINTN *Size, VOID *Data) {
  FakeMachine &Machine = FakeMachine::Get();
  auto Found = Machine.Variables.find({Name, GuidKey(Guid)});
  if (Found == Machine.Variables.end()) {
    return EFI_NOT_FOUND;
  }
  const std::vector<UINT8> &Value = Found->second;
  // Saved before *Size is overwritten with the full length. A caller offering 4 bytes for a
  // 10-byte value gets EFI_BUFFER_TOO_SMALL with *Size at 10 and can retry with enough room.
  const UINTN Available = *Size;
  *Size = Value.size();
  if (Available < Value.size()) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!Value.empty()) {
    std::memcpy(Data, Value.data(), Value.size());
  }
  return EFI_SUCCESS;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL mConOut = {.Reset = nullptr, .OutputString = OutputString};
int mImageHandle;

}  // namespace

void FakeUart::Reset() {
  Registers = {};
  Transmitted.clear();
  Accesses.clear();
}

FakeMachine &FakeMachine::Get() {
  // Allocated and never deleted, so it stays usable while other static objects are destroyed at
  // exit.
  static FakeMachine &Machine = *new FakeMachine;
  return Machine;
}

FakeMachine::FakeMachine() {
  BootServices.AllocatePool = AllocatePool;
  BootServices.FreePool = FreePool;
  BootServices.HandleProtocol = HandleProtocol;
  BootServices.LocateProtocol = LocateProtocol;
  RuntimeServices.GetVariable = GetVariable;
  SystemTable.BootServices = &BootServices;
  SystemTable.RuntimeServices = &RuntimeServices;
  SystemTable.ConOut = &mConOut;
  // Get() is still initialising its static at this point, so nothing reached from here may call
  // it.
  Reset();
}

void FakeMachine::InstallProtocol(EFI_HANDLE Handle, const EFI_GUID &Guid, VOID *Interface) {
  Protocols[{Handle, GuidKey(&Guid)}] = Interface;
}

void FakeMachine::SetVariable(const std::u16string &Name, const EFI_GUID &Guid, std::vector<UINT8> Data) {
  Variables[{Name, GuidKey(&Guid)}] = std::move(Data);
}

void FakeMachine::AddConfigurationTable(const EFI_GUID &Guid, VOID *Table) {
  Tables.push_back({Guid, Table});
  // Growing the vector can move its storage, so the count and pointer are published again after
  // every addition.
  SystemTable.NumberOfTableEntries = Tables.size();
  SystemTable.ConfigurationTable = Tables.data();
}

void FakeMachine::Reset() {
  Uart.Reset();
  OtherAccesses.clear();
  LoadValue = 0;
  // Frees what the test left allocated; buffers from before a Reset must not be used after it.
  for (auto &[Buffer, Size] : Live) {
    std::free(Buffer);
  }
  Live.clear();
  FailAllocations = false;
  AllocationsBeforeFailure = -1;
  Console.clear();
  ConsoleStatus = EFI_SUCCESS;
  Protocols.clear();
  Variables.clear();
  Tables.clear();
  // Has to follow Tables.clear(), after which the system table still carries the old count, and
  // comes before IoLib is handed the system table, so the MMIO entry is already there.
  AddConfigurationTable(gVyxHostMmioTableGuid, &mMmioTable);
  gImageHandle = &mImageHandle;
  gST = &SystemTable;
  gBS = &BootServices;
  gRT = &RuntimeServices;
  IoLibRecordSystemTable(&SystemTable);
}
