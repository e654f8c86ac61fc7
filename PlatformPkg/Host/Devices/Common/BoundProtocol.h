// A protocol structure followed by a pointer to the C++ object behind it, so that the pointer the
// firmware passes back as This leads to that object.
#pragma once

#include <type_traits>

namespace hostfw {

template <typename Protocol, typename Owner>
struct BoundProtocol {
  Protocol protocol;
  Owner *owner;

  static Owner &From(Protocol *This) { return *reinterpret_cast<BoundProtocol *>(This)->owner; }
};

template <typename Protocol, typename Owner>
constexpr bool kBoundProtocolLayout = std::is_standard_layout_v<BoundProtocol<Protocol, Owner>>;

}  // namespace hostfw
