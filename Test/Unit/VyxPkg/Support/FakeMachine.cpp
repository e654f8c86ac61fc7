#include "FakeMachine.h"

#include <Guid/HostMmio.h>
#include <Library/IoLib.h>
#include <Library/SerialPortLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/SimpleTextOut.h>

#include <cstdlib>

namespace {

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
  if (Machine.FailAllocations) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  Machine.Live[*Buffer] = Size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePool(VOID *Buffer) {
  FakeMachine &Machine = FakeMachine::Get();
  if (Machine.Live.erase(Buffer) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, CHAR16 *String) {
  FakeMachine &Machine = FakeMachine::Get();
  Machine.Console += String;
  return Machine.ConsoleStatus;
}

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL mConOut = {.Reset = nullptr, .OutputString = OutputString};
EFI_CONFIGURATION_TABLE mTables[1];

}  // namespace

void FakeUart::Reset() {
  Registers = {};
  Transmitted.clear();
  Accesses.clear();
}

FakeMachine &FakeMachine::Get() {
  static FakeMachine &Machine = *new FakeMachine;
  return Machine;
}

FakeMachine::FakeMachine() {
  BootServices.AllocatePool = AllocatePool;
  BootServices.FreePool = FreePool;
  SystemTable.BootServices = &BootServices;
  SystemTable.ConOut = &mConOut;
  mTables[0] = {gVyxHostMmioTableGuid, &mMmioTable};
  SystemTable.NumberOfTableEntries = 1;
  SystemTable.ConfigurationTable = mTables;
  Reset();
}

void FakeMachine::Reset() {
  Uart.Reset();
  OtherAccesses.clear();
  LoadValue = 0;
  for (auto &[Buffer, Size] : Live) {
    std::free(Buffer);
  }
  Live.clear();
  FailAllocations = false;
  Console.clear();
  ConsoleStatus = EFI_SUCCESS;
  gST = &SystemTable;
  gBS = &BootServices;
  IoLibRecordSystemTable(&SystemTable);
}
