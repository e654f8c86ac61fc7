// The wrappers' argument tests in the form the common path takes: one test per range and no
// call. A failing test hands the call to an out-of-line twin that reports each assertion as
// written and then goes ahead, so the common path saves no registers for the report.
#pragma once

#include <Uefi.h>

namespace MemLib {

// A range of Length > 0 bytes that stays below the top of the address space.
inline bool RangeFits(const VOID *Buffer, UINTN Length) {
  return (Length - 1) <= (~UINTN(0) - reinterpret_cast<UINTN>(Buffer));
}

}  // namespace MemLib
