// A set of block addresses in one flat array. The pool records each block it hands out; a node-based map
// paid a host allocation and a free for every record, and scripts allocate many blocks a line.
#pragma once

#include <cstddef>
#include <vector>

namespace hostfw {

class AddressSet {
 public:
  void Insert(const void *address);
  // False when the address was not in the set.
  bool Erase(const void *address);
  bool Contains(const void *address) const;
  std::size_t Size() const { return count_; }

  template <typename Visit>
  void ForEach(Visit visit) const {
    for (const void *address : slots_) {
      if (address != nullptr) {
        visit(address);
      }
    }
  }

 private:
  std::size_t Home(const void *address) const;
  std::size_t Next(std::size_t slot) const { return (slot + 1) & (slots_.size() - 1); }
  // The slot holding address, else the free slot where it would go.
  std::size_t Find(const void *address) const;
  void Grow();

  std::vector<const void *> slots_;  // linear probing; nullptr is a free slot; the size is a power of two
  std::size_t count_ = 0;
};

}  // namespace hostfw
