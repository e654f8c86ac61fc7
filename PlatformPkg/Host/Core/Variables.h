// UEFI variables with the specification's semantics. Non-volatile variables are kept in a file that every
// change rewrites atomically (a temporary file, then a rename); volatile ones live only in this machine.
#pragma once

#include <Uefi.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hostfw {

class Variables {
 public:
  static constexpr std::size_t kMaxVariableSize = 64 * 1024;  // name and data of one variable
  static constexpr std::size_t kStoreSize = 1024 * 1024;      // per store, non-volatile and volatile

  // An empty path keeps non-volatile variables in memory only. Throws std::runtime_error when the file exists
  // but is not a valid variables file; it is then left as it is.
  explicit Variables(std::filesystem::path file);

  EFI_STATUS Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data) const;
  EFI_STATUS GetNextName(UINTN *size, CHAR16 *name, EFI_GUID *guid) const;
  EFI_STATUS Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size, const VOID *data);
  EFI_STATUS QueryInfo(UINT32 attributes, UINT64 *maximumStorage, UINT64 *remainingStorage,
                       UINT64 *maximumVariable) const;

  // Makes every later write of the named variable (any GUID) fail with `status`.
  void FailWrites(const std::u16string &name, EFI_STATUS status) { failures_[name] = status; }
  // Makes the variable read-only for the rest of the boot (the variable-lock protocol).
  void Lock(const std::u16string &name, const EFI_GUID &guid);
  bool IsLocked(const std::u16string &name, const EFI_GUID &guid) const;

 private:
  struct Variable {
    EFI_GUID guid;
    std::u16string name;
    UINT32 attributes;
    std::vector<std::uint8_t> data;
  };

  std::vector<Variable>::const_iterator Find(const std::u16string &name, const EFI_GUID &guid) const;
  std::size_t StoreUse(bool nonVolatile) const;
  bool Persist() const;

  std::filesystem::path file_;
  std::vector<Variable> variables_;    // in creation order, which GetNextVariableName follows
  mutable std::size_t lastFound_ = 0;  // where Find looks first
  std::map<std::u16string, EFI_STATUS> failures_;
  std::vector<std::pair<std::u16string, EFI_GUID>> locked_;

  friend class VariableFile;
};

}  // namespace hostfw
