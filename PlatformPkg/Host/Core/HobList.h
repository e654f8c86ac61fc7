// The HOB list the machine hands over as if an earlier boot phase had left it: the hand-off information
// table first, then the GUID HOBs added for tests and later services, then the end HOB.
#pragma once

#include <Pi/PiHob.h>

#include <cstddef>
#include <vector>

namespace hostfw {

class HobList {
 public:
  explicit HobList(EFI_BOOT_MODE bootMode);

  // False when the data does not fit a HOB's 16-bit length.
  bool AddGuidHob(const EFI_GUID &name, const void *data, std::size_t size);
  // The list's address; it moves when a HOB is added.
  VOID *Start() { return words_.data(); }

 private:
  void Finish();

  struct GuidHob {
    EFI_GUID name;
    std::vector<UINT8> data;
  };

  EFI_BOOT_MODE bootMode_;
  std::vector<GuidHob> guidHobs_;
  std::vector<UINT64> words_;  // the list, 8-byte aligned as HOBs must be
};

}  // namespace hostfw
