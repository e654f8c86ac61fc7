#include "Devices/Storage/FatNames.h"

#include <Fat/FatNames.h>

namespace hostfw::storage {

namespace {

FatCore::FatName Core(std::u16string_view name) {
  return {name.data(), name.size()};
}

}  // namespace

// The rules are the freestanding FAT code's, so that hostfw's volumes and the firmware driver agree.
char16_t FoldCase(char16_t c) {
  return FatCore::FoldCase(c);
}

bool SameFatName(std::u16string_view a, std::u16string_view b) {
  return FatCore::SameName(Core(a), Core(b));
}

std::u16string FoldedName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t &c : folded) {
    c = FoldCase(c);
  }
  return folded;
}

bool ValidFatName(std::u16string_view name) {
  return FatCore::ValidName(Core(name));
}

}  // namespace hostfw::storage
