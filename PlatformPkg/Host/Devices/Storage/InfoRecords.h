// The variable-length records of GetInfo and directory reads, and the copy-out rule they share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "Devices/Storage/Volume.h"

namespace hostfw::storage {

// EFI_FILE_INFO for a node, under the name given (".", ".." or the node's own); files take whole
// allocation units of the volume.
std::vector<uint8_t> FileInfoRecord(const NodeInfo &node, std::u16string_view name, uint32_t allocationUnit);
std::vector<uint8_t> FileSystemInfoRecord(bool readOnly, const SpaceInfo &space, std::u16string_view label);
std::vector<uint8_t> VolumeLabelRecord(std::u16string_view label);

// Copies a record out: EFI_BUFFER_TOO_SMALL with the size needed when it does not fit.
EFI_STATUS CopyRecord(const std::vector<uint8_t> &record, UINTN *bufferSize, void *buffer);

}  // namespace hostfw::storage
