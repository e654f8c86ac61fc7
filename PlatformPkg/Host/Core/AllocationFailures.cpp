/*
 * Each request advances both the one-shot global countdown and the calling image's allowance,
 * which keeps failing once spent.
 */
#include "Core/AllocationFailures.h"

namespace hostfw {

bool AllocationFailures::NextFails(EFI_HANDLE image) {
  bool fails = false;
  if (countdown_ != 0 && --countdown_ == 0) {
    fails = true;
  }
  auto it = images_.find(image);
  if (it != images_.end()) {
    if (it->second == 0) {
      fails = true;
    } else {
      --it->second;
    }
  }
  return fails;
}

}  // namespace hostfw
