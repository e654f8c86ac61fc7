#include "Devices/Storage/PathResolver.h"

#include <vector>

#include "Devices/Storage/FatNames.h"

namespace hostfw::storage {

namespace {

std::vector<std::u16string_view> Components(std::u16string_view name) {
  std::vector<std::u16string_view> components;
  while (!name.empty()) {
    size_t end = name.find(u'\\');
    if (end != 0) {
      components.push_back(name.substr(0, end));
    }
    name = end == std::u16string_view::npos ? std::u16string_view() : name.substr(end + 1);
  }
  return components;
}

}  // namespace

Resolved ResolvePath(Volume &volume, const NodePath &start, std::u16string_view name) {
  Resolved result;
  result.path = name.starts_with(u'\\') ? NodePath() : start;
  std::vector<std::u16string_view> components = Components(name);
  for (size_t i = 0; i < components.size(); ++i) {
    std::u16string_view component = components[i];
    bool last = i + 1 == components.size();
    if (component == u".") {
      continue;
    }
    if (component == u"..") {
      if (result.path.empty()) {
        result.status = EFI_NOT_FOUND;  // the root has no parent
        return result;
      }
      result.path.pop_back();
      continue;
    }
    // The name as written is found without reading the whole directory; only another case of it needs
    // the listing (opening every file of a directory in turn would otherwise read it once per file).
    NodeInfo exact;
    result.path.emplace_back(component);
    const bool found = !EFI_ERROR(volume.stat(result.path, exact));
    result.path.pop_back();
    std::vector<NodeInfo> entries;
    if (!found && EFI_ERROR(volume.list(result.path, entries))) {
      result.status = EFI_NOT_FOUND;
      return result;
    }
    const NodeInfo *match = found ? &exact : nullptr;
    for (const NodeInfo &entry : entries) {
      if (SameFatName(entry.name, component)) {
        match = &entry;
        break;
      }
    }
    if (match == nullptr) {
      if (last) {
        result.missingName = std::u16string(component);
        return result;
      }
      result.status = EFI_NOT_FOUND;
      return result;
    }
    if (!last && !match->directory) {
      result.status = EFI_NOT_FOUND;
      return result;
    }
    result.path.push_back(match->name);
  }
  result.exists = true;
  return result;
}

}  // namespace hostfw::storage
