#include "Core/HobList.h"

#include <cstring>

namespace hostfw {
namespace {

constexpr std::size_t kMaxHob = 0xFFF8;  // the largest 8-byte multiple a 16-bit length can hold

}  // namespace

HobList::HobList(EFI_BOOT_MODE bootMode) : bootMode_(bootMode) {
  Finish();
}

bool HobList::AddGuidHob(const EFI_GUID &name, const void *data, std::size_t size) {
  const std::size_t length = (sizeof(EFI_HOB_GUID_TYPE) + size + 7) & ~std::size_t(7);
  if (size > kMaxHob || length > kMaxHob) {
    return false;
  }
  std::vector<UINT64> hob(length / sizeof(UINT64), 0);
  EFI_HOB_GUID_TYPE header{{EFI_HOB_TYPE_GUID_EXTENSION, UINT16(length), 0}, name};
  std::memcpy(hob.data(), &header, sizeof header);
  if (size != 0) {
    std::memcpy(reinterpret_cast<UINT8 *>(hob.data()) + sizeof header, data, size);
  }
  guidHobs_.push_back(std::move(hob));
  Finish();
  return true;
}

void HobList::Finish() {
  std::size_t words = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) / 8 + sizeof(EFI_HOB_GENERIC_HEADER) / 8;
  for (const auto &hob : guidHobs_) {
    words += hob.size();
  }
  words_.assign(words, 0);
  auto *bytes = reinterpret_cast<UINT8 *>(words_.data());
  std::size_t offset = sizeof(EFI_HOB_HANDOFF_INFO_TABLE);
  for (const auto &hob : guidHobs_) {
    std::memcpy(bytes + offset, hob.data(), hob.size() * 8);
    offset += hob.size() * 8;
  }
  const EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  std::memcpy(bytes + offset, &end, sizeof end);
  const auto base = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(bytes);
  const EFI_PHYSICAL_ADDRESS top = base + words * 8;
  const EFI_HOB_HANDOFF_INFO_TABLE handoff{{EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE), 0},
                                           EFI_HOB_HANDOFF_TABLE_VERSION,
                                           bootMode_,
                                           top,
                                           base,
                                           top,
                                           top,
                                           base + offset};
  std::memcpy(bytes, &handoff, sizeof handoff);
}

}  // namespace hostfw
