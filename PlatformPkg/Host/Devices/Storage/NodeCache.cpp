/*
 * Keeps open descriptors in a vector ordered by use: a hit moves to the back, and insert drops the
 * front entry once the cache is full.
 */
#include "Devices/Storage/NodeCache.h"

#include <algorithm>

namespace hostfw::storage {

template <typename Match>
int NodeCache::use(Match match) {
  auto it = std::find_if(entries_.begin(), entries_.end(), match);
  if (it == entries_.end()) {
    return -1;
  }
  // Entries after the hit shift down one place: A B C with a hit on A becomes B C A.
  std::rotate(it, it + 1, entries_.end());
  return entries_.back().fd.get();
}

int NodeCache::find(const NodePath &path, int flags) {
  return use([&](const Entry &entry) { return entry.flags == flags && entry.path == path; });
}

int NodeCache::findAny(const NodePath &path) {
  return use([&](const Entry &entry) { return entry.path == path; });
}

int NodeCache::insert(const NodePath &path, int flags, HostFd fd) {
  if (entries_.size() == kCapacity) {
    // Destroying the dropped entry's HostFd closes its descriptor.
    entries_.erase(entries_.begin());
  }
  entries_.push_back(Entry{path, flags, std::move(fd)});
  return entries_.back().fd.get();
}

}  // namespace hostfw::storage
