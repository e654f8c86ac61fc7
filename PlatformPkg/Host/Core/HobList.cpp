/*
 * Keeps the GUID HOBs as separate records and rebuilds the whole flat list from them at
 * construction and after each addition, so a finished list exists at all times.
 */
#include "Core/HobList.h"

#include <HobListBuilder.h>

namespace hostfw {

HobList::HobList(EFI_BOOT_MODE bootMode) : bootMode_(bootMode) {
  Finish();
}

bool HobList::AddGuidHob(const EFI_GUID &name, const void *data, std::size_t size) {
  // A size of 0 for the probe means the data cannot be held in a HOB; nothing has been stored yet,
  // so the list stays as it was.
  const PLATFORM_GUID_HOB probe{name, data, size};
  if (HobListSize(&probe, 1) == 0) {
    return false;
  }
  const auto *bytes = static_cast<const UINT8 *>(data);
  guidHobs_.push_back({name, std::vector<UINT8>(bytes, bytes + size)});
  Finish();
  return true;
}

void HobList::Finish() {
  // These entries borrow the bytes held in guidHobs_, which must stay unchanged until HobListBuild
  // returns.
  std::vector<PLATFORM_GUID_HOB> hobs;
  for (const GuidHob &hob : guidHobs_) {
    hobs.push_back({hob.name, hob.data.data(), hob.data.size()});
  }
  const UINTN size = HobListSize(hobs.data(), hobs.size());
  words_.assign(size / sizeof(UINT64), 0);
  HobListBuild(words_.data(), size, bootMode_, hobs.data(), hobs.size());
}

}  // namespace hostfw
