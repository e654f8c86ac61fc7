// Recovering the state behind a protocol interface embedded in it, checked by its signature.
#pragma once

#include <Uefi.h>

namespace Hii {

template <typename Instance, typename Protocol>
Instance *Owner(const Protocol *This, UINTN Offset, UINT64 Signature) {
  if (This == nullptr) {
    return nullptr;
  }
  Instance *State = reinterpret_cast<Instance *>(reinterpret_cast<UINTN>(This) - Offset);
  return State->Signature == Signature ? State : nullptr;
}

}  // namespace Hii
