// Memory-mapped I/O by width, and the port routines of a processor without I/O-port space.
#include <Library/DebugLib.h>
#include <Library/IoLib.h>

#include "IoLibInternals.h"

// A byte can sit at any address, so there is no alignment assertion as in the wider loads.
UINT8 EFIAPI MmioLoad8(IN UINTN Address) {
  return static_cast<UINT8>(InternalIoLibRead(Address, 1));
}

UINT16 EFIAPI MmioLoad16(IN UINTN Address) {
  // A 2-byte access needs an even address: 0x1002 passes, 0x1003 has bit 0 set and asserts.
  ASSERT((Address & 1) == 0);
  return static_cast<UINT16>(InternalIoLibRead(Address, 2));
}

UINT32 EFIAPI MmioLoad32(IN UINTN Address) {
  ASSERT((Address & 3) == 0);
  // InternalIoLibRead returns 64 bits for every width; the cast keeps the low 32.
  return static_cast<UINT32>(InternalIoLibRead(Address, 4));
}

UINT64 EFIAPI MmioLoad64(IN UINTN Address) {
  ASSERT((Address & 7) == 0);
  return InternalIoLibRead(Address, 8);
}

UINT8 EFIAPI MmioStore8(IN UINTN Address, IN UINT8 Value) {
  InternalIoLibWrite(Address, 1, Value);
  // This is the value passed in, not a read back from the register, so it does not show what the
  // device kept.
  return Value;
}

UINT16 EFIAPI MmioStore16(IN UINTN Address, IN UINT16 Value) {
  ASSERT((Address & 1) == 0);
  InternalIoLibWrite(Address, 2, Value);
  return Value;
}

UINT32 EFIAPI MmioStore32(IN UINTN Address, IN UINT32 Value) {
  ASSERT((Address & 3) == 0);
  InternalIoLibWrite(Address, 4, Value);
  return Value;
}

UINT64 EFIAPI MmioStore64(IN UINTN Address, IN UINT64 Value) {
  ASSERT((Address & 7) == 0);
  InternalIoLibWrite(Address, 8, Value);
  return Value;
}

// The processor has no port space: each access is a programming error.
UINT8 EFIAPI PortLoad8(IN UINTN) {
  // If execution goes on past the assertion, the port loads give 0 and the port stores hand back
  // their value, with no access made.
  ASSERT_NEVER();
  return 0;
}

UINT16 EFIAPI PortLoad16(IN UINTN) {
  ASSERT_NEVER();
  return 0;
}

UINT32 EFIAPI PortLoad32(IN UINTN) {
  ASSERT_NEVER();
  return 0;
}

UINT64 EFIAPI PortLoad64(IN UINTN) {
  ASSERT_NEVER();
  return 0;
}

UINT8 EFIAPI PortStore8(IN UINTN, IN UINT8 Value) {
  ASSERT_NEVER();
  return Value;
}

UINT16 EFIAPI PortStore16(IN UINTN, IN UINT16 Value) {
  ASSERT_NEVER();
  return Value;
}

UINT32 EFIAPI PortStore32(IN UINTN, IN UINT32 Value) {
  ASSERT_NEVER();
  return Value;
}

UINT64 EFIAPI PortStore64(IN UINTN, IN UINT64 Value) {
  ASSERT_NEVER();
  return Value;
}
