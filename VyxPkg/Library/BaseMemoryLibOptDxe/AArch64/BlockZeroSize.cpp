/*
 * Derives the DC ZVA block size from the processor's DCZID_EL0 register.
 */
#include "BlockZeroSize.h"

namespace {

constexpr UINT64 DczidProhibited = 0x10;

}  // namespace

UINTN InternalMemBlockZeroSize() {
  UINT64 Dczid;
  __asm__("mrs %0, dczid_el0" : "=r"(Dczid));
  if ((Dczid & DczidProhibited) != 0) {
    return 0;
  }
  // The low four bits are log2 of the size in 4-byte words: 4 gives 64 bytes.
  return UINTN(4) << (Dczid & 0xF);
}
