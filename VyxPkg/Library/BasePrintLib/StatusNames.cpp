// The names %r prints: success and the warnings 1 to 5, then the errors 1 to 33.
#include "PrintLibInternal.h"

namespace {

constexpr UINTN WarningCount = 5;
constexpr UINTN ErrorCount = 33;

// Indexed by position: entry 0 is success, entries 1 to 5 are the warnings, and error code N is at
// N + 5. A new warning therefore shifts all the errors and needs WarningCount raised with it.
constinit const CHAR8 *const mStatusNameTable[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};
// Catches a missing or extra entry, but not two that are swapped.
static_assert(sizeof(mStatusNameTable) / sizeof(mStatusNameTable[0]) == 1 + WarningCount + ErrorCount);

}  // namespace

// The top bit tells errors from warnings: error 14 reads entry 19, "Not Found". Error code 0 is
// refused, because it would land on the last warning.
const CHAR8 *InternalPrintLibStatusName(EFI_STATUS Status) {
  if ((Status & MAX_BIT) != 0) {
    const UINTN Code = Status & ~MAX_BIT;
    return (Code >= 1 && Code <= ErrorCount) ? mStatusNameTable[Code + WarningCount] : nullptr;
  }
  return Status <= WarningCount ? mStatusNameTable[Status] : nullptr;
}
