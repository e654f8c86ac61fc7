#include "Devices/Storage/FatNames.h"

namespace hostfw::storage {

char16_t FoldCase(char16_t c) {
  if (c >= u'a' && c <= u'z') {
    return char16_t(c - 0x20);
  }
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    return char16_t(c - 0x20);  // Latin-1 letters, the division sign aside
  }
  return c;
}

bool SameFatName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) {
      return false;
    }
  }
  return true;
}

std::u16string FoldedName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t &c : folded) {
    c = FoldCase(c);
  }
  return folded;
}

bool ValidFatName(std::u16string_view name) {
  if (name.empty() || name.size() > kLongestFatName || name == u"." || name == u"..") {
    return false;
  }
  for (char16_t c : name) {
    if (c < 0x20 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace hostfw::storage
