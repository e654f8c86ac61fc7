// AArch64: the size ladder with vector registers is the fast way; only zero fills have more (DC ZVA).
#pragma once

#include <Uefi.h>

namespace MemLib {

template <UINTN Width>
inline BOOLEAN CopyForwardLong(UINT8 *, const UINT8 *, UINTN) {
  return FALSE;
}
template <UINTN Width>
inline BOOLEAN FillLong(UINT8 *, UINTN, UINT64) {
  return FALSE;
}

}  // namespace MemLib
