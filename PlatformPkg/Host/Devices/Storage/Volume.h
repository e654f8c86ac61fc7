// What a volume's storage offers the file protocol: nodes addressed by their exact names from the
// root, with FAT attributes and times. Name matching, open modes and refusals live above it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Uefi.h"

namespace hostfw::storage {

using NodePath = std::vector<std::u16string>;

struct NodeInfo {
  std::u16string name;  // empty for the root
  bool directory = false;
  uint64_t size = 0;
  uint64_t attributes = 0;  // read-only, hidden, system and archive; the directory bit follows `directory`
  EFI_TIME create{};
  EFI_TIME access{};
  EFI_TIME modify{};
};

struct SpaceInfo {
  uint64_t volumeSize = 0;
  uint64_t freeSpace = 0;
  uint32_t blockSize = 0;
};

class Volume {
 public:
  virtual ~Volume() = default;

  virtual bool readOnly() const = 0;
  // The bytes a file takes at least, and in multiples of which it grows.
  virtual uint32_t allocationUnit() const = 0;
  virtual EFI_STATUS stat(const NodePath &path, NodeInfo &info) = 0;
  // The entries of a directory, without "." and "..".
  virtual EFI_STATUS list(const NodePath &directory, std::vector<NodeInfo> &entries) = 0;
  virtual EFI_STATUS read(const NodePath &path, uint64_t offset, void *buffer, size_t &size) = 0;
  virtual EFI_STATUS write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) = 0;
  virtual EFI_STATUS resize(const NodePath &path, uint64_t size) = 0;
  virtual EFI_STATUS create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                            uint64_t attributes) = 0;
  // Removes a file or an empty directory.
  virtual EFI_STATUS remove(const NodePath &path) = 0;
  virtual EFI_STATUS rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) = 0;
  virtual EFI_STATUS setAttributes(const NodePath &path, uint64_t attributes) = 0;
  // A null time is left as it is.
  virtual EFI_STATUS setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                              const EFI_TIME *modify) = 0;
  virtual EFI_STATUS label(std::u16string &label) = 0;
  virtual EFI_STATUS setLabel(const std::u16string &label) = 0;
  virtual EFI_STATUS space(SpaceInfo &space) = 0;
  virtual EFI_STATUS flush(const NodePath &path) = 0;
};

}  // namespace hostfw::storage
