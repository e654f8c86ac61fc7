// Finds the node a file protocol path names: '\' separates names, a leading '\' starts at the
// root, "." and ".." move as usual but never above the root, and names match without case.
#pragma once

#include <string>
#include <string_view>

#include "Devices/Storage/Volume.h"

namespace hostfw::storage {

struct Resolved {
  EFI_STATUS status = EFI_SUCCESS;  // EFI_NOT_FOUND when a name before the last is missing
  NodePath path;                    // the node, or the directory that would hold the missing last name
  bool exists = false;
  std::u16string missingName;  // the last name as given, when it does not exist
};

Resolved ResolvePath(Volume &volume, const NodePath &start, std::u16string_view name);

}  // namespace hostfw::storage
