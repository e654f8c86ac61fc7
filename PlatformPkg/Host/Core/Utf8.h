// Conversions between the firmware's UCS-2 text and the host's UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostfw::text {

void AppendUtf8(std::string &out, char16_t c);
std::string ToUtf8(std::u16string_view text);
// Empty when the bytes are not UTF-8 or hold a character outside the basic plane.
std::optional<std::u16string> FromUtf8(std::string_view bytes);

}  // namespace hostfw::text
