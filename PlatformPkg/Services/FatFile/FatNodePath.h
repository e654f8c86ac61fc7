// The path of an open node from the root, owned in pool memory, with the view FatVolume takes.
#pragma once

#include "Fat/FatVolume.h"

namespace FatCore {

struct OwnedName {
  CHAR16 chars[kLongestName];
  UINTN length;
};

class FatNodePath {
 public:
  explicit FatNodePath(const FatPlatform &platform) : platform_(&platform) {}
  FatNodePath(const FatNodePath &) = delete;
  FatNodePath &operator=(const FatNodePath &) = delete;

  [[nodiscard]] bool assign(const FatNodePath &other);
  // False for a name too long or without memory; the path is then unchanged.
  [[nodiscard]] bool push(FatName name);
  void pop();
  void swap(FatNodePath &other);
  bool root() const { return names_.empty(); }
  FatName last() const { return views_.back(); }
  bool operator==(const FatNodePath &other) const;
  // True when this path is `directory` or below it.
  bool inside(const FatNodePath &directory) const;
  FatPath view() const { return {views_.begin(), views_.count()}; }

 private:
  // The views point into names_, which moves when it grows.
  void reviewAll();

  const FatPlatform *platform_;
  FatArray<OwnedName> names_;
  FatArray<FatName> views_;
};

// Finds the node a file protocol path names from `start`: '\' separates names, a leading '\' starts at
// the root, "." and ".." move as usual but never above the root, and names match without case.
// `path` gets the node, or the directory that would hold a missing last name (then `exists` is false
// and `missing` is the last name as given). EFI_NOT_FOUND when a name before the last is missing.
EFI_STATUS ResolvePath(FatVolume &volume, const FatNodePath &start, FatName name, FatNodePath &path, bool &exists,
                       FatName &missing);

}  // namespace FatCore
