// What a driver's own protocols show: the version of the specification it follows.
#include <Library/DebugLib.h>
#include <Protocol/DriverSupportedEfiVersion.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

// Its callers ask only for a protocol the handle carries.
CHAR16 *EFIAPI SupportedSpecVersionDump(IN EFI_HANDLE TheHandle, IN BOOLEAN) {
  auto *Version = static_cast<EFI_DRIVER_SUPPORTED_EFI_VERSION_PROTOCOL *>(
      DumpedInterface(TheHandle, &gEfiDriverSupportedEfiVersionProtocolGuid));
  ASSERT_NOT_NULL(Version);
  if (Version == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  return DumpFormat(STR_SPEC_VERSION, Version->FirmwareVersion);
}
