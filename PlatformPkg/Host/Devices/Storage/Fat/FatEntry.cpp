/*
 * Adapts the freestanding FAT code's short-name routines, which take raw pointers and lengths, to
 * the arrays and strings used here.
 */
#include "Devices/Storage/Fat/FatEntry.h"

namespace hostfw::storage::fat {

uint8_t ShortNameChecksum(const ShortName &name) {
  return FatCore::ShortNameChecksum(name.data());
}

bool ExactShortName(std::u16string_view name, ShortName &shortName) {
  return FatCore::ExactShortName(name.data(), name.size(), shortName.data());
}

ShortName AliasShortName(std::u16string_view name, unsigned tail) {
  ShortName shortName;
  FatCore::AliasShortName(name.data(), name.size(), tail, shortName.data());
  return shortName;
}

std::u16string ShortEntryName(const RawEntry &entry) {
  // No terminator is needed: the string takes as many characters as the call returns.
  CHAR16 name[FatCore::kShortNameLongest];
  return std::u16string(name, FatCore::ShortEntryName(entry.data(), name));
}

}  // namespace hostfw::storage::fat
