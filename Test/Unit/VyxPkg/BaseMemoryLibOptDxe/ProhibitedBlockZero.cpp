// A processor that forbids DC ZVA: zero fills take the plain 64-byte stores.
#include "BlockZeroSize.h"

UINTN InternalMemBlockZeroSize() {
  return 0;
}
