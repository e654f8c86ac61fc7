// What a host directory cannot hold for a FAT volume, kept in extended attributes: each node's
// attributes and creation time, and the volume label on the served directory.
#pragma once

#include <ctime>
#include <cstdint>
#include <optional>
#include <string>

#include "Uefi.h"

namespace hostfw::storage {

struct NodeRecord {
  uint8_t attributes;
  timespec created;
};

// The node `leaf` of the directory `parent`, or `parent` itself when leaf is empty. Nothing when the
// node has no record of ours.
std::optional<NodeRecord> ReadNodeRecord(int parent, const std::string &leaf);
EFI_STATUS WriteNodeRecord(int parent, const std::string &leaf, const NodeRecord &record);

EFI_STATUS ReadVolumeLabel(int root, std::u16string &label);
// An empty label removes it.
EFI_STATUS WriteVolumeLabel(int root, const std::u16string &label);

}  // namespace hostfw::storage
