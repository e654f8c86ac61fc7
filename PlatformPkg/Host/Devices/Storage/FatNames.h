// FAT's rules for names: compared without regard to case, and the characters a long name may hold.
#pragma once

#include <string>
#include <string_view>

namespace hostfw::storage {

inline constexpr size_t kLongestFatName = 255;
inline constexpr size_t kLongestFatLabel = 11;

char16_t FoldCase(char16_t c);
bool SameFatName(std::u16string_view a, std::u16string_view b);
std::u16string FoldedName(std::u16string_view name);
// True for a name a new file or directory may have.
bool ValidFatName(std::u16string_view name);

}  // namespace hostfw::storage
