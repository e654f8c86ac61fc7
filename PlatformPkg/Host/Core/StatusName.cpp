/*
 * Turns a status code into its name by using the code, without its high bit, as an index into one
 * of two tables. The high bit picks the table: errors have it set, warnings and success do not.
 */
#include "Core/StatusName.h"

#include <cstdio>

namespace hostfw {
namespace {

// The position is the error code, so order matters: null entries hold the places of 0, 29 and 30,
// which have no name here, and keep EFI_END_OF_FILE at 31.
constexpr const char *kErrors[] = {
    nullptr,
    "EFI_LOAD_ERROR",
    "EFI_INVALID_PARAMETER",
    "EFI_UNSUPPORTED",
    "EFI_BAD_BUFFER_SIZE",
    "EFI_BUFFER_TOO_SMALL",
    "EFI_NOT_READY",
    "EFI_DEVICE_ERROR",
    "EFI_WRITE_PROTECTED",
    "EFI_OUT_OF_RESOURCES",
    "EFI_VOLUME_CORRUPTED",
    "EFI_VOLUME_FULL",
    "EFI_NO_MEDIA",
    "EFI_MEDIA_CHANGED",
    "EFI_NOT_FOUND",
    "EFI_ACCESS_DENIED",
    "EFI_NO_RESPONSE",
    "EFI_NO_MAPPING",
    "EFI_TIMEOUT",
    "EFI_NOT_STARTED",
    "EFI_ALREADY_STARTED",
    "EFI_ABORTED",
    "EFI_ICMP_ERROR",
    "EFI_TFTP_ERROR",
    "EFI_PROTOCOL_ERROR",
    "EFI_INCOMPATIBLE_VERSION",
    "EFI_SECURITY_VIOLATION",
    "EFI_CRC_ERROR",
    "EFI_END_OF_MEDIA",
    nullptr,
    nullptr,
    "EFI_END_OF_FILE",
    "EFI_INVALID_LANGUAGE",
    "EFI_COMPROMISED_DATA",
    "EFI_IP_ADDRESS_CONFLICT",
    "EFI_HTTP_ERROR",
};

constexpr const char *kWarnings[] = {
    "EFI_SUCCESS",
    "EFI_WARN_UNKNOWN_GLYPH",
    "EFI_WARN_DELETE_FAILURE",
    "EFI_WARN_WRITE_FAILURE",
    "EFI_WARN_BUFFER_TOO_SMALL",
    "EFI_WARN_STALE_DATA",
    "EFI_WARN_FILE_SYSTEM",
    "EFI_WARN_RESET_REQUIRED",
};

}  // namespace

std::string StatusName(EFI_STATUS status) {
  const UINTN code = status & ~MAX_BIT;
  // EFI_NOT_FOUND is the high bit plus 14, so code is 14 and kErrors[14] names it.
  if (EFI_ERROR(status) && code < std::size(kErrors) && kErrors[code] != nullptr) {
    return kErrors[code];
  }
  if (!EFI_ERROR(status) && code < std::size(kWarnings)) {
    return kWarnings[code];
  }
  // The longest text is 13 characters of prefix, 16 hexadecimal digits and the NUL, 30 bytes in
  // all.
  char text[32];
  std::snprintf(text, sizeof text, "EFI status 0x%llx", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace hostfw
