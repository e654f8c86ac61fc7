// Failure injection for the out-of-resources paths: the Nth allocation from now fails, or every allocation
// one image makes after its first N.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <map>

namespace hostfw {

class AllocationFailures {
 public:
  // n counts from 1: FailNth(1) fails the very next allocation. 0 switches it off.
  void FailNth(std::uint64_t n) { countdown_ = n; }
  void FailImageAfter(EFI_HANDLE image, std::uint64_t n) { images_[image] = n; }

  // Whether any failure is set up at all; without one, no allocation needs asking about.
  bool Armed() const { return countdown_ != 0 || !images_.empty(); }
  // Decides the fate of one allocation made while `image` runs.
  bool NextFails(EFI_HANDLE image);

 private:
  std::uint64_t countdown_ = 0;
  std::map<EFI_HANDLE, std::uint64_t> images_;  // allocations left before the image's start failing
};

}  // namespace hostfw
