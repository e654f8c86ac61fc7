/*
 * Reverses byte order; the 64-bit swap reverses each half and exchanges the halves.
 */
#include <Library/BaseLib.h>

UINT32 EFIAPI ByteSwap32(IN UINT32 Value) {
  return __builtin_bswap32(Value);
}

UINT64 EFIAPI ByteSwap64(IN UINT64 Value) {
  return (static_cast<UINT64>(ByteSwap32(static_cast<UINT32>(Value))) << 32) |
         ByteSwap32(static_cast<UINT32>(Value >> 32));
}
