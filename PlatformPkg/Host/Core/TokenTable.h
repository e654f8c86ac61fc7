// Handles, events and registrations reach images as opaque values that are never reused and never point at
// memory, so a value the machine has forgotten is refused cleanly instead of reaching freed memory.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace hostfw {

template <typename T>
class TokenTable {
 public:
  explicit TokenTable(std::uintptr_t base) : next_(base) {}

  void *Add(T value) {
    void *token = reinterpret_cast<void *>(next_);
    next_ += kStride;
    items_.emplace(token, std::move(value));
    return token;
  }
  T *Find(const void *token) {
    auto it = items_.find(token);
    return it == items_.end() ? nullptr : &it->second;
  }
  const T *Find(const void *token) const {
    auto it = items_.find(token);
    return it == items_.end() ? nullptr : &it->second;
  }
  bool Remove(const void *token) { return items_.erase(token) != 0; }
  std::size_t Size() const { return items_.size(); }

  // In creation order.
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static constexpr std::uintptr_t kStride = 16;
  std::uintptr_t next_;
  std::map<const void *, T> items_;
};

}  // namespace hostfw
