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
  // The remembered item points into this table's own map.
  TokenTable(const TokenTable &) = delete;
  TokenTable &operator=(const TokenTable &) = delete;

  void *Add(T value) {
    void *token = reinterpret_cast<void *>(next_);
    next_ += kStride;
    items_.emplace(token, std::move(value));
    return token;
  }
  // Services look the same token up several times a call (a handle as the one opened and as the agent), and
  // calls come in runs on one handle: the last item found is tried before the tree. Map nodes stay put until
  // erased, and Remove forgets it.
  T *Find(const void *token) {
    if (last_ == nullptr || lastToken_ != token) {
      auto it = items_.find(token);
      if (it == items_.end()) {
        return nullptr;
      }
      lastToken_ = token;
      last_ = &it->second;
    }
    return last_;
  }
  const T *Find(const void *token) const {
    if (last_ != nullptr && lastToken_ == token) {
      return last_;
    }
    auto it = items_.find(token);
    return it == items_.end() ? nullptr : &it->second;
  }
  bool Remove(const void *token) {
    if (token == lastToken_) {
      last_ = nullptr;
    }
    return items_.erase(token) != 0;
  }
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
  const void *lastToken_ = nullptr;
  T *last_ = nullptr;
};

}  // namespace hostfw
