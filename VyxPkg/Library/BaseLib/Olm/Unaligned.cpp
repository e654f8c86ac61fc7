// Little-endian values at any address, built and split byte by byte.
#include <Library/BaseLib.h>
#include <Library/DebugLib.h>

UINT16 EFIAPI UnalignedRead16(IN CONST VOID *Buffer) {
  ASSERT_NOT_NULL(Buffer);
  const auto *Bytes = static_cast<const UINT8 *>(Buffer);
  // The bytes are promoted to int before the shift, so no bits are lost: 34 12 in memory gives
  // 0x1234.
  return static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8));
}

UINT16 EFIAPI UnalignedWrite16(OUT VOID *Buffer, IN UINT16 Value) {
  ASSERT_NOT_NULL(Buffer);
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  Bytes[0] = static_cast<UINT8>(Value);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
  return Value;
}

UINT32 EFIAPI UnalignedRead32(IN CONST VOID *Buffer) {
  ASSERT_NOT_NULL(Buffer);
  const auto *Bytes = static_cast<const UINT8 *>(Buffer);
  // The upper half is widened to UINT32 first; as an int, a half of 0x8000 or more would be
  // shifted into the sign bit.
  return UnalignedRead16(Bytes) | (static_cast<UINT32>(UnalignedRead16(Bytes + 2)) << 16);
}

UINT32 EFIAPI UnalignedWrite32(OUT VOID *Buffer, IN UINT32 Value) {
  ASSERT_NOT_NULL(Buffer);
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  // The low half goes first: 0x11223344 is stored as 44 33 22 11.
  UnalignedWrite16(Bytes, static_cast<UINT16>(Value));
  UnalignedWrite16(Bytes + 2, static_cast<UINT16>(Value >> 16));
  return Value;
}

UINT64 EFIAPI UnalignedRead64(IN CONST VOID *Buffer) {
  ASSERT_NOT_NULL(Buffer);
  const auto *Bytes = static_cast<const UINT8 *>(Buffer);
  // LShiftU64 takes a UINT64, so the upper half is widened before it is shifted by 32.
  return UnalignedRead32(Bytes) | LShiftU64(UnalignedRead32(Bytes + 4), 32);
}

UINT64 EFIAPI UnalignedWrite64(OUT VOID *Buffer, IN UINT64 Value) {
  ASSERT_NOT_NULL(Buffer);
  auto *Bytes = static_cast<UINT8 *>(Buffer);
  UnalignedWrite32(Bytes, static_cast<UINT32>(Value));
  // The high half lands 4 bytes on, matching the order UnalignedRead64 expects.
  UnalignedWrite32(Bytes + 4, static_cast<UINT32>(RShiftU64(Value, 32)));
  return Value;
}
