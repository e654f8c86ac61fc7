/*
 * Lists the devices with their place in the driver model, one line each, as a table or as
 * comma-separated output for -sfo. ShowDevices prints the header and runs ShowDevice on each
 * handle; that collects the name and the relation counts through GatherFacts and drops handles
 * that are no part of any relation. The language chosen with -l is used for both the texts and the
 * device names.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Protocol/DriverConfiguration.h>

#include "Driver1Commands.h"

namespace {

constexpr SHELL_FLAG_ITEM kDevicesFlags[] = {
    {u"-sfo", ShellFlagPlain}, {u"-l", ShellFlagValue}, {nullptr, ShellFlagPlain}};

struct DeviceFacts {
  UINTN Parents;
  UINTN Drivers;
  UINTN Children;
  BOOLEAN Configuration;
  BOOLEAN Diagnostics;
};

// How many drivers manage the device, and whether any of them offers configuration or diagnostics.
VOID CheckDrivers(EFI_HANDLE Device, DeviceFacts *Facts) {
  // The two flags only ever go from FALSE to TRUE, so one driver with the feature is enough.
  // Returning TRUE each time keeps the walk going, which the count depends on.
  Facts->Drivers = Driver1ForEachMatch(
      nullptr, Device, HandleRelationDeviceDriver | HandleRelationBusDriver, [Facts](EFI_HANDLE Driver) {
        Facts->Configuration = Facts->Configuration || Driver1HandleHas(Driver, &gEfiDriverConfigurationProtocolGuid);
        Facts->Diagnostics = Facts->Diagnostics || Driver1OffersDiagnostics(Driver);
        return TRUE;
      });
}

DeviceFacts GatherFacts(EFI_HANDLE Device) {
  DeviceFacts Facts = {0, 0, 0, FALSE, FALSE};
  // Only the number is wanted, so no buffer is passed. A failed lookup is counted as zero, here
  // and for the parents.
  if (EFI_ERROR(HandleParsingChildControllers(Device, &Facts.Children, nullptr))) {
    Facts.Children = 0;
  }
  if (EFI_ERROR(HandleParsingMatchRelations(nullptr, Device, HandleRelationParent, &Facts.Parents, nullptr))) {
    Facts.Parents = 0;
  }
  CheckDrivers(Device, &Facts);
  return Facts;
}

VOID ShowDevice(EFI_HANDLE Device, BOOLEAN Sfo, CONST CHAR8 *Language) {
  CHAR16 *Name =
      Driver1DeviceName(Device, EFI_DEVICE_NAME_USE_COMPONENT_NAME | EFI_DEVICE_NAME_USE_DEVICE_PATH, Language);
  ShellPoolGuard Guard{Name};
  const DeviceFacts Facts = GatherFacts(Device);
  // All three counts must be zero for a handle to be left out; a device with one driver and no
  // relatives still gets its line.
  if (Name == nullptr || Facts.Parents + Facts.Drivers + Facts.Children == 0) {
    return;
  }
  // The parent test comes first: 0 parents and 3 children give R, 1 parent and 3 children give B,
  // 1 parent and no children give D.
  const CHAR16 Type = Facts.Parents == 0 ? u'R' : Facts.Children != 0 ? u'B' : u'D';
  const CHAR16 Yes = Sfo ? u'Y' : u'X';
  const CHAR16 No = Sfo ? u'N' : u'-';
  ShellPrintHiiAt(-1, -1, Language, Sfo ? STR_DEVICES_SFO_LINE : STR_DEVICES_LINE, gShellDriver1HiiHandle,
                  HandleParsingIndexOfHandle(Device), Type, Facts.Configuration ? Yes : No,
                  Facts.Diagnostics ? Yes : No, Facts.Parents, Facts.Drivers, Facts.Children, Name);
}

SHELL_STATUS ShowDevices(BOOLEAN Sfo, CONST CHAR8 *Language) {
  if (Sfo) {
    ShellPrintHiiAt(-1, -1, Language, STR_GEN_SFO_HEADER, gShellDriver1HiiHandle, u"devices");
  } else {
    ShellPrintHiiAt(-1, -1, Language, STR_DEVICES_HEADER, gShellDriver1HiiHandle);
  }
  return Driver1ForEachHandle(nullptr, [Sfo, Language](EFI_HANDLE Device) { ShowDevice(Device, Sfo, Language); });
}

}  // namespace

SHELL_STATUS EFIAPI ShellCommandRunDevices(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Driver1RunListing(u"devices", kDevicesFlags, ShowDevices);
}
