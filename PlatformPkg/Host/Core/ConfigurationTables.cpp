/*
 * Keeps an array with at most one entry per GUID, and after each successful change hands the array
 * and its count to the callback, then signals the event group of that GUID.
 */
#include "Core/ConfigurationTables.h"

#include "Core/Guid.h"

#include <algorithm>

namespace hostfw {

ConfigurationTables::ConfigurationTables(Events &events, std::function<void(EFI_CONFIGURATION_TABLE *, UINTN)> onChange)
    : events_(events), onChange_(std::move(onChange)) {}

EFI_STATUS ConfigurationTables::Install(const EFI_GUID *guid, VOID *table) {
  if (guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const EFI_CONFIGURATION_TABLE &entry) { return SameGuid(entry.VendorGuid, *guid); });
  if (table == nullptr) {
    if (it == entries_.end()) {
      return EFI_NOT_FOUND;
    }
    entries_.erase(it);
  } else if (it != entries_.end()) {
    it->VendorTable = table;
  } else {
    entries_.push_back({*guid, table});
  }
  // The array may have moved or become empty, so its address goes out before any notification can
  // run and look at it.
  onChange_(entries_.empty() ? nullptr : entries_.data(), entries_.size());
  events_.SignalGroup(*guid);
  return EFI_SUCCESS;
}

}  // namespace hostfw
