// Conversions between the machine's UCS-2 texts and the host's UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostfw {

std::string Utf8(std::u16string_view text);
std::u16string Ucs2(std::string_view utf8);
// The NUL-terminated text at the start of a buffer of `size` bytes (all of it when no NUL comes).
std::u16string TextIn(const void *buffer, std::size_t size);

}  // namespace hostfw
