/*
 * Keeps the variables in one vector in memory and mirrors the non-volatile ones to a file. The
 * constructor loads that file; Get, GetNextName and Set then look names up through Find. Set
 * checks its arguments, the injected failures, the locks and the space in that order, changes the
 * vector, and has Persist write the new state out. When that fails it puts the old vector back, so
 * memory and file stay in step. Volatile and non-volatile variables share the vector, and the
 * attribute bit decides which quota StoreUse charges.
 */
#include "Core/Variables.h"

#include "Core/Guid.h"
#include "Core/HostFile.h"
#include "Core/VariableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace hostfw {
namespace {

// Set and QueryInfo refuse bits outside this mask as invalid. It includes kinds this store does
// not keep, so that QueryInfo can answer EFI_UNSUPPORTED for them instead.
constexpr UINT32 kKnownAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                    EFI_VARIABLE_RUNTIME_ACCESS | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                                    EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                                    EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_APPEND_WRITE;

// The caller's name, when it ends within the largest variable.
std::optional<std::u16string> NameOf(const CHAR16 *name, std::size_t maxChars) {
  if (name == nullptr) {
    return std::nullopt;
  }
  // Reads no further than maxChars, the NUL included: with a limit of 32768 the longest name
  // accepted has 32767 characters.
  for (std::size_t i = 0; i < maxChars; ++i) {
    if (name[i] == u'\0') {
      return std::u16string(name, i);
    }
  }
  return std::nullopt;
}

// write may take fewer bytes than asked, so it is repeated from where it stopped. A return of 0
// counts as failure, which keeps the loop from spinning.
bool WriteAll(int fd, const std::vector<std::uint8_t> &bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      return false;
    }
    written += std::size_t(n);
  }
  return true;
}

}  // namespace

Variables::Variables(std::filesystem::path file) : file_(std::move(file)) {
  if (file_.empty()) {
    return;
  }
  const auto bytes = ReadHostFile(file_);
  if (!bytes) {
    // A missing file is an empty store, but one that exists and cannot be read must stop the
    // start: otherwise the next non-volatile write would replace it with a store lacking its
    // variables.
    if (std::filesystem::exists(file_)) {
      throw std::runtime_error("variables file " + file_.string() + " cannot be read");
    }
    return;
  }
  std::string problem;
  auto variables = VariableFile::Decode(*bytes, &problem);
  if (!variables) {
    throw std::runtime_error("variables file " + file_.string() + " is not valid: " + problem);
  }
  variables_ = std::move(*variables);
}

std::vector<Variables::Variable>::const_iterator Variables::Find(const std::u16string &name,
                                                                 const EFI_GUID &guid) const {
  // A walk with GetNextVariableName gives back the name found last and then reads the one after it: looking
  // there first keeps such a walk over the whole store linear.
  auto matches = [&](std::size_t index) {
    return index < variables_.size() && variables_[index].name == name && SameGuid(variables_[index].guid, guid);
  };
  // lastFound_ is an index, not an iterator, so it survives growth of the vector. After an erase
  // it may point past the end or at another variable, which is why matches checks both the bound
  // and the name.
  for (std::size_t index : {lastFound_, lastFound_ + 1}) {
    if (matches(index)) {
      lastFound_ = index;
      return variables_.begin() + std::ptrdiff_t(index);
    }
  }
  for (std::size_t index = 0; index < variables_.size(); ++index) {
    if (matches(index)) {
      lastFound_ = index;
      return variables_.begin() + std::ptrdiff_t(index);
    }
  }
  return variables_.end();
}

// Counts a variable as its name with the NUL plus its data, the measure Set and Decode also use: a
// 4-character name with 6 bytes of data takes 16.
std::size_t Variables::StoreUse(bool nonVolatile) const {
  std::size_t use = 0;
  for (const auto &variable : variables_) {
    if (((variable.attributes & EFI_VARIABLE_NON_VOLATILE) != 0) == nonVolatile) {
      use += (variable.name.size() + 1) * sizeof(char16_t) + variable.data.size();
    }
  }
  return use;
}

EFI_STATUS Variables::Get(const CHAR16 *name, const EFI_GUID *guid, UINT32 *attributes, UINTN *size, VOID *data) const {
  const auto text = NameOf(name, kMaxVariableSize / sizeof(CHAR16));
  if (!text || guid == nullptr || size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  auto it = Find(*text, *guid);
  // An empty name is answered as not found here, while Set refuses it as invalid.
  if (text->empty() || it == variables_.end()) {
    return EFI_NOT_FOUND;
  }
  // The needed size and the attributes are reported before data is looked at, so a caller may ask
  // for the size with *size 0 and a null buffer.
  if (*size < it->data.size()) {
    *size = it->data.size();
    if (attributes != nullptr) {
      *attributes = it->attributes;
    }
    return EFI_BUFFER_TOO_SMALL;
  }
  // Reached only when the size given is enough; a null buffer is then acceptable only for a
  // variable without data, which a loaded file can hold.
  if (data == nullptr && !it->data.empty()) {
    return EFI_INVALID_PARAMETER;
  }
  if (!it->data.empty()) {
    std::memcpy(data, it->data.data(), it->data.size());
  }
  *size = it->data.size();
  if (attributes != nullptr) {
    *attributes = it->attributes;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Variables::GetNextName(UINTN *size, CHAR16 *name, EFI_GUID *guid) const {
  if (size == nullptr || name == nullptr || guid == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The name given must end within the buffer the caller says it has.
  const auto text = NameOf(name, *size / sizeof(CHAR16));
  // *size is in bytes, so 10 allows 5 characters with the NUL. A size below 2 leaves no room for
  // even an empty name and is refused.
  if (!text) {
    return EFI_INVALID_PARAMETER;
  }
  auto next = variables_.begin();
  // An empty name starts the walk and the GUID is then ignored. Otherwise the name must still be
  // in the store: going on from a variable deleted in the meantime gives EFI_INVALID_PARAMETER.
  if (!text->empty()) {
    auto it = Find(*text, *guid);
    if (it == variables_.end()) {
      return EFI_INVALID_PARAMETER;
    }
    next = std::next(it);
  }
  if (next == variables_.end()) {
    return EFI_NOT_FOUND;
  }
  const UINTN needed = (next->name.size() + 1) * sizeof(CHAR16);
  // The name and GUID are left as they were, so the caller can repeat the call with a larger
  // buffer that holds the same name.
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(name, next->name.c_str(), needed);
  *guid = next->guid;
  *size = needed;
  return EFI_SUCCESS;
}

// The variable need not exist: locking an absent one keeps Set from creating it. Locks are not
// part of the file, so a new Variables object starts without them.
void Variables::Lock(const std::u16string &name, const EFI_GUID &guid) {
  if (!IsLocked(name, guid)) {
    locked_.push_back({name, guid});
  }
}

bool Variables::IsLocked(const std::u16string &name, const EFI_GUID &guid) const {
  for (const auto &[lockedName, lockedGuid] : locked_) {
    if (lockedName == name && SameGuid(lockedGuid, guid)) {
      return true;
    }
  }
  return false;
}

EFI_STATUS Variables::Set(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size, const VOID *data) {
  const auto text = NameOf(name, kMaxVariableSize / sizeof(CHAR16));
  if (!text || text->empty() || guid == nullptr || (size != 0 && data == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & ~kKnownAttributes) != 0 || (attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & (EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) !=
      0) {
    return EFI_UNSUPPORTED;  // this store has no authenticated variables
  }
  const bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // Appending describes this write and not the variable, so the bit is never stored: 0x47 is kept
  // as 0x7.
  const UINT32 kept = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  if (kept != 0 && (kept & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  auto existing = Find(*text, *guid);
  // An existing variable's attributes cannot be changed by writing to it; it must be deleted and
  // created again. No attributes at all means deletion, so that case is let through.
  if (existing != variables_.end() && kept != 0 && kept != existing->attributes) {
    return EFI_INVALID_PARAMETER;
  }
  // Looked up by name alone, after the argument checks and before the lock, so an injected status
  // wins over EFI_WRITE_PROTECTED but not over a malformed call.
  if (auto failure = failures_.find(*text); failure != failures_.end()) {
    return failure->second;
  }
  if (IsLocked(*text, *guid)) {
    return EFI_WRITE_PROTECTED;
  }
  // A size of 0 deletes, except in an append, where it only means that there is nothing to add.
  const bool remove = kept == 0 || (size == 0 && !append);
  if (remove && existing == variables_.end()) {
    return EFI_NOT_FOUND;
  }
  // Succeeds without creating a variable or rewriting the file.
  if (append && size == 0) {
    return EFI_SUCCESS;
  }

  // Taken before the erase, which invalidates existing. A deletion may come with attributes 0, and
  // only the stored ones then tell that the file must be rewritten.
  const UINT32 stored = existing != variables_.end() ? existing->attributes : kept;
  // The copy to go back to when the file cannot be written.
  const std::vector<Variable> before = variables_;
  if (remove) {
    variables_.erase(existing);
  } else {
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const std::size_t nameBytes = (text->size() + 1) * sizeof(CHAR16);
    // What the variable takes up now is subtracted from the store's use, so that it is not counted
    // twice. Appending 4 bytes to 6 under a 4-character name gives oldSize 16 and a new size of
    // 20. The attributes were found equal above, so the old size is part of the same store's use
    // and the subtraction cannot wrap.
    const std::size_t oldSize = existing == variables_.end() ? 0 : nameBytes + existing->data.size();
    const std::size_t newData = (append && existing != variables_.end() ? existing->data.size() : 0) + size;
    const bool nonVolatile = (kept & EFI_VARIABLE_NON_VOLATILE) != 0;
    if (nameBytes + newData > kMaxVariableSize || StoreUse(nonVolatile) - oldSize + nameBytes + newData > kStoreSize) {
      return EFI_OUT_OF_RESOURCES;
    }
    if (existing == variables_.end()) {
      variables_.push_back(Variable{*guid, *text, kept, std::vector<std::uint8_t>(bytes, bytes + size)});
    } else {
      // existing is a const iterator, so its index is used to reach the element for writing.
      // Changing it in place keeps its position in the walk.
      auto &variable = variables_[std::size_t(existing - variables_.begin())];
      if (!append) {
        variable.data.clear();
      }
      variable.data.insert(variable.data.end(), bytes, bytes + size);
    }
  }
  // Volatile changes never touch the file. Persist encodes variables_, so it must run after the
  // change.
  if ((stored & EFI_VARIABLE_NON_VOLATILE) != 0 && !Persist()) {
    variables_ = before;
    return EFI_DEVICE_ERROR;
  }
  return EFI_SUCCESS;
}

// The append bit is accepted and makes no difference. Set and Decode hold each store within
// kStoreSize, so the remaining space does not go below zero.
EFI_STATUS Variables::QueryInfo(UINT32 attributes, UINT64 *maximumStorage, UINT64 *remainingStorage,
                                UINT64 *maximumVariable) const {
  if (maximumStorage == nullptr || remainingStorage == nullptr || maximumVariable == nullptr ||
      (attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0 || (attributes & ~kKnownAttributes) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if ((attributes & (EFI_VARIABLE_HARDWARE_ERROR_RECORD | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                     EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) != 0) {
    return EFI_UNSUPPORTED;
  }
  *maximumStorage = kStoreSize;
  *remainingStorage = kStoreSize - StoreUse((attributes & EFI_VARIABLE_NON_VOLATILE) != 0);
  *maximumVariable = kMaxVariableSize;
  return EFI_SUCCESS;
}

// Writes a temporary file beside the store, flushes it and renames it over the store, so that the file is
// always either the old store or the new one.
bool Variables::Persist() const {
  // Without a file, memory is the whole store and there is nothing that can fail.
  if (file_.empty()) {
    return true;
  }
  const std::filesystem::path temporary = file_.string() + ".tmp";
  // The temporary file lies in the store's own directory because rename cannot cross file systems;
  // O_TRUNC empties one left by an interrupted run.
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  // The data must be on disk before the rename, or a crash could leave the store's name on an
  // incomplete file.
  const bool written = WriteAll(fd, VariableFile::Encode(*this)) && fsync(fd) == 0;
  // A statement of its own, so that the descriptor is closed even when writing failed.
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), file_.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  // The rename lasts once the directory that records it is on disk. The file is the new store already, so
  // the memory must be too: this flush is the best that can be done, not a condition of success.
  const std::filesystem::path parent = file_.has_parent_path() ? file_.parent_path() : std::filesystem::path(".");
  const int directory = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory >= 0) {
    fsync(directory);
    close(directory);
  }
  return true;
}

}  // namespace hostfw
