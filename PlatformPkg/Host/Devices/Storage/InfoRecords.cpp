/*
 * Builds the byte records that describe a node, a file system or a label, and copies them to a
 * caller's buffer. AppendName fixes the final length first, so a header's Size can be read from
 * the vector before the header is copied over the front.
 */
#include "Devices/Storage/InfoRecords.h"

#include <cstring>

#include "Guid/FileInfo.h"
#include "Guid/FileSystemInfo.h"
#include "Protocol/SimpleFileSystem.h"

namespace hostfw::storage {

namespace {

void AppendName(std::vector<uint8_t> &record, std::u16string_view name) {
  size_t offset = record.size();
  // The extra unit is the terminator, already zero from the resize: a one-letter name takes an
  // 80-byte record to 84.
  record.resize(offset + (name.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(record.data() + offset, name.data(), name.size() * sizeof(char16_t));
}

}  // namespace

std::vector<uint8_t> FileInfoRecord(const NodeInfo &node, std::u16string_view name, uint32_t allocationUnit) {
  EFI_FILE_INFO info{};
  info.FileSize = node.size;
  // Rounds up to whole units, which must not be zero in size: 5000 bytes in units of 4096 give
  // 9095 / 4096 = 2 units, or 8192. An empty file stays at 0.
  info.PhysicalSize = (node.size + allocationUnit - 1) / allocationUnit * allocationUnit;
  info.CreateTime = node.create;
  info.LastAccessTime = node.access;
  info.ModificationTime = node.modify;
  info.Attribute = node.attributes | (node.directory ? EFI_FILE_DIRECTORY : 0);
  std::vector<uint8_t> record(SIZE_OF_EFI_FILE_INFO);
  AppendName(record, name);
  info.Size = record.size();
  // Copies only the part before FileName; copying the full structure would overwrite the start of
  // the name.
  std::memcpy(record.data(), &info, SIZE_OF_EFI_FILE_INFO);
  return record;
}

std::vector<uint8_t> FileSystemInfoRecord(bool readOnly, const SpaceInfo &space, std::u16string_view label) {
  EFI_FILE_SYSTEM_INFO info{};
  info.ReadOnly = readOnly;
  info.VolumeSize = space.volumeSize;
  info.FreeSpace = space.freeSpace;
  info.BlockSize = space.blockSize;
  std::vector<uint8_t> record(SIZE_OF_EFI_FILE_SYSTEM_INFO);
  AppendName(record, label);
  info.Size = record.size();
  std::memcpy(record.data(), &info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
  return record;
}

std::vector<uint8_t> VolumeLabelRecord(std::u16string_view label) {
  std::vector<uint8_t> record;
  AppendName(record, label);
  return record;
}

EFI_STATUS CopyRecord(const std::vector<uint8_t> &record, UINTN *bufferSize, void *buffer) {
  // The size is tested before the pointer, so size 0 with a null buffer returns the size needed.
  if (*bufferSize < record.size()) {
    *bufferSize = record.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  std::memcpy(buffer, record.data(), record.size());
  *bufferSize = record.size();
  return EFI_SUCCESS;
}

}  // namespace hostfw::storage
