// Memory-mapped I/O by width, and the I/O-port routines of a processor that has no port space.
#pragma once

#include <Uefi.h>

UINT8 EFIAPI MmioLoad8(IN UINTN Address);
UINT16 EFIAPI MmioLoad16(IN UINTN Address);
UINT32 EFIAPI MmioLoad32(IN UINTN Address);
UINT64 EFIAPI MmioLoad64(IN UINTN Address);
UINT8 EFIAPI MmioStore8(IN UINTN Address, IN UINT8 Value);
UINT16 EFIAPI MmioStore16(IN UINTN Address, IN UINT16 Value);
UINT32 EFIAPI MmioStore32(IN UINTN Address, IN UINT32 Value);
UINT64 EFIAPI MmioStore64(IN UINTN Address, IN UINT64 Value);

// Each reports an assertion; a load then gives 0 and a store stores nothing.
UINT8 EFIAPI PortLoad8(IN UINTN Port);
UINT16 EFIAPI PortLoad16(IN UINTN Port);
UINT32 EFIAPI PortLoad32(IN UINTN Port);
UINT64 EFIAPI PortLoad64(IN UINTN Port);
UINT8 EFIAPI PortStore8(IN UINTN Port, IN UINT8 Value);
UINT16 EFIAPI PortStore16(IN UINTN Port, IN UINT16 Value);
UINT32 EFIAPI PortStore32(IN UINTN Port, IN UINT32 Value);
UINT64 EFIAPI PortStore64(IN UINTN Port, IN UINT64 Value);

// The host build reaches hostfw's device models through the MMIO table in the system
// configuration table. The image's entry glue records the system table here before the first
// library constructor (the serial port set-up) runs, since the table-access globals are not
// set yet then. Real firmware needs nothing: there an access is a plain volatile load or store,
// and this records nothing.
VOID EFIAPI IoLibRecordSystemTable(IN EFI_SYSTEM_TABLE *SystemTable);
