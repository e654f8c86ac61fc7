// Which image the machine is working for: the innermost started image, or the driver whose binding is being
// called. Allocations are charged to it.
#pragma once

#include <Uefi.h>

#include <algorithm>
#include <vector>

namespace hostfw {

class RunningImages {
 public:
  class Scope {
   public:
    Scope(RunningImages &images, EFI_HANDLE image) : images_(images) { images_.stack_.push_back(image); }
    ~Scope() { images_.stack_.pop_back(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

   private:
    RunningImages &images_;
  };

  EFI_HANDLE Current(EFI_HANDLE otherwise) const { return stack_.empty() ? otherwise : stack_.back(); }
  bool IsRunning(EFI_HANDLE image) const { return std::find(stack_.begin(), stack_.end(), image) != stack_.end(); }

 private:
  std::vector<EFI_HANDLE> stack_;
};

}  // namespace hostfw
