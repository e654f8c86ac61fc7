#include "Devices/Storage/Fat/FatEntry.h"

#include <string>

namespace hostfw::storage::fat {

namespace {

bool ShortChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         (c < 0x80 && std::u16string_view(u"!#$%&'()-@^_`{}~").find(c) != std::u16string_view::npos);
}

void Fill(ShortName &shortName, size_t at, size_t length, std::u16string_view part) {
  for (size_t i = 0; i < length; ++i) {
    shortName[at + i] = i < part.size() ? uint8_t(part[i]) : ' ';
  }
}

// Upper case, characters an 8.3 name cannot hold as '_', dots and blanks left out.
std::u16string Basis(std::u16string_view part) {
  std::u16string basis;
  for (char16_t c : part) {
    if (c == u'.' || c == u' ') {
      continue;
    }
    char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    basis += ShortChar(upper) ? upper : u'_';
  }
  return basis;
}

}  // namespace

uint8_t ShortNameChecksum(const ShortName &name) {
  uint8_t sum = 0;
  for (uint8_t c : name) {
    sum = uint8_t(((sum & 1) ? 0x80 : 0) + (sum >> 1) + c);
  }
  return sum;
}

bool ExactShortName(std::u16string_view name, ShortName &shortName) {
  size_t dot = name.find(u'.');
  std::u16string_view base = name.substr(0, dot);
  std::u16string_view extension = dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3 ||
      (dot != std::u16string_view::npos && extension.empty())) {
    return false;
  }
  for (std::u16string_view part : {base, extension}) {
    for (char16_t c : part) {
      if (!ShortChar(c)) {
        return false;
      }
    }
  }
  Fill(shortName, 0, 8, base);
  Fill(shortName, 8, 3, extension);
  return true;
}

ShortName AliasShortName(std::u16string_view name, unsigned tail) {
  size_t dot = name.rfind(u'.');
  std::u16string base = Basis(dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot));
  std::u16string extension = dot == std::u16string_view::npos || dot == 0 ? u"" : Basis(name.substr(dot + 1));
  std::string number = "~" + std::to_string(tail);
  if (base.empty()) {
    base = u"_";
  }
  base = base.substr(0, 8 - number.size()) + std::u16string(number.begin(), number.end());
  ShortName shortName;
  Fill(shortName, 0, 8, base);
  Fill(shortName, 8, 3, extension.substr(0, 3));
  return shortName;
}

std::u16string ShortEntryName(const RawEntry &entry) {
  auto part = [&](size_t at, size_t length, bool lower) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
      uint8_t c = (at + i == 0 && entry[0] == 0x05) ? kFreeEntry : entry[at + i];
      text += char16_t(lower && c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    }
    text.erase(text.find_last_not_of(u' ') + 1);
    return text;
  };
  std::u16string base = part(0, 8, entry[kNtReserved] & kLowerBase);
  std::u16string extension = part(8, 3, entry[kNtReserved] & kLowerExtension);
  return extension.empty() ? base : base + u"." + extension;
}

}  // namespace hostfw::storage::fat
