// The system configuration table: install, replace and remove by GUID. Installing a table signals the event
// group named by its GUID, as the specification asks.
#pragma once

#include <Uefi.h>

#include "Core/Events.h"

#include <functional>
#include <vector>

namespace hostfw {

class ConfigurationTables {
 public:
  // onChange is told the new array and count, for the system table.
  ConfigurationTables(Events &events, std::function<void(EFI_CONFIGURATION_TABLE *, UINTN)> onChange);

  EFI_STATUS Install(const EFI_GUID *guid, VOID *table);

 private:
  Events &events_;
  std::function<void(EFI_CONFIGURATION_TABLE *, UINTN)> onChange_;
  std::vector<EFI_CONFIGURATION_TABLE> entries_;
};

}  // namespace hostfw
