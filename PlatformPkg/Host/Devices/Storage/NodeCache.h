// Descriptors of the volume's recently used nodes, so that a file read or written in many small
// pieces, and the directories on its way, are opened once rather than for every call. Names change
// only through the volume, which forgets every descriptor when one does.
#pragma once

#include <vector>

#include "Devices/Storage/HostFd.h"
#include "Devices/Storage/Volume.h"

namespace hostfw::storage {

class NodeCache {
 public:
  // The descriptor kept for the node opened with `flags`, or -1. It stays valid until the next insert
  // or forget.
  int find(const NodePath &path, int flags);
  // Any descriptor kept for the node, or -1.
  int findAny(const NodePath &path);
  // Keeps `fd` for the node and returns it, dropping the least recently used when full.
  int insert(const NodePath &path, int flags, HostFd fd);
  // A name changed somewhere (removed or renamed): every kept descriptor may be stale.
  void forgetAll() { entries_.clear(); }

 private:
  struct Entry {
    NodePath path;
    int flags;
    HostFd fd;
  };
  // The first entry that matches, made the most recently used; its descriptor or -1.
  template <typename Match>
  int use(Match match);

  static constexpr size_t kCapacity = 16;
  std::vector<Entry> entries_;  // the most recently used last
};

}  // namespace hostfw::storage
