#include "Devices/Storage/Fat/FatTable.h"

namespace hostfw::storage::fat {

EFI_STATUS FatTable::load() {
  bytes_.resize(size_t(layout_.fatSectors) * layout_.bytesPerSector);
  return io_->read(layout_.fatOffset(0), bytes_.data(), bytes_.size());
}

uint32_t FatTable::get(uint32_t cluster) const {
  switch (layout_.type) {
    case FatType::Fat12: {
      size_t at = cluster + cluster / 2;
      uint32_t pair = bytes_[at] | (uint32_t(bytes_[at + 1]) << 8);
      return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::Fat16:
      return bytes_[cluster * 2] | (uint32_t(bytes_[cluster * 2 + 1]) << 8);
    case FatType::Fat32:
    default: {
      size_t at = size_t(cluster) * 4;
      uint32_t value = bytes_[at] | (uint32_t(bytes_[at + 1]) << 8) | (uint32_t(bytes_[at + 2]) << 16) |
                       (uint32_t(bytes_[at + 3]) << 24);
      return value & 0x0FFFFFFF;
    }
  }
}

EFI_STATUS FatTable::set(uint32_t cluster, uint32_t value) {
  size_t at = 0;
  size_t size = 2;
  switch (layout_.type) {
    case FatType::Fat12: {
      at = cluster + cluster / 2;
      uint32_t pair = bytes_[at] | (uint32_t(bytes_[at + 1]) << 8);
      pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
      bytes_[at] = uint8_t(pair);
      bytes_[at + 1] = uint8_t(pair >> 8);
      break;
    }
    case FatType::Fat16:
      at = cluster * 2;
      bytes_[at] = uint8_t(value);
      bytes_[at + 1] = uint8_t(value >> 8);
      break;
    case FatType::Fat32:
      at = size_t(cluster) * 4;
      size = 4;
      // The top four bits are reserved and kept.
      value = (value & 0x0FFFFFFF) | (uint32_t(bytes_[at + 3] & 0xF0) << 24);
      for (size_t i = 0; i < 4; ++i) {
        bytes_[at + i] = uint8_t(value >> (8 * i));
      }
      break;
  }
  for (uint32_t copy = 0; copy < layout_.fatCount; ++copy) {
    if (EFI_STATUS status = io_->write(layout_.fatOffset(copy) + at, bytes_.data() + at, size); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

bool FatTable::isEnd(uint32_t value) const {
  switch (layout_.type) {
    case FatType::Fat12:
      return value >= 0xFF8;
    case FatType::Fat16:
      return value >= 0xFFF8;
    default:
      return value >= 0x0FFFFFF8;
  }
}

uint32_t FatTable::endMark() const {
  switch (layout_.type) {
    case FatType::Fat12:
      return 0xFFF;
    case FatType::Fat16:
      return 0xFFFF;
    default:
      return 0x0FFFFFFF;
  }
}

EFI_STATUS FatTable::chain(uint32_t first, std::vector<uint32_t> &clusters) const {
  clusters.clear();
  uint32_t limit = layout_.clusterCount + 2;
  for (uint32_t cluster = first; cluster != 0;) {
    if (cluster < 2 || cluster >= limit || clusters.size() >= layout_.clusterCount) {
      return EFI_VOLUME_CORRUPTED;
    }
    clusters.push_back(cluster);
    uint32_t next = get(cluster);
    if (isEnd(next)) {
      break;
    }
    cluster = next == 0 ? limit : next;  // a free cluster inside a chain is corruption too
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::allocate(uint32_t count, uint32_t last, std::vector<uint32_t> &clusters) {
  clusters.clear();
  for (uint32_t cluster = 2; cluster < layout_.clusterCount + 2 && clusters.size() < count; ++cluster) {
    if (get(cluster) == 0) {
      clusters.push_back(cluster);
    }
  }
  if (clusters.size() < count) {
    clusters.clear();
    return EFI_VOLUME_FULL;
  }
  for (size_t i = 0; i < clusters.size(); ++i) {
    uint32_t value = i + 1 < clusters.size() ? clusters[i + 1] : endMark();
    if (EFI_STATUS status = set(clusters[i], value); EFI_ERROR(status)) {
      return status;
    }
  }
  if (last != 0 && !clusters.empty()) {
    return set(last, clusters.front());
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatTable::release(const std::vector<uint32_t> &clusters, size_t keep) {
  if (keep > 0 && keep <= clusters.size()) {
    if (EFI_STATUS status = set(clusters[keep - 1], endMark()); EFI_ERROR(status)) {
      return status;
    }
  }
  for (size_t i = keep; i < clusters.size(); ++i) {
    if (EFI_STATUS status = set(clusters[i], 0); EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

uint32_t FatTable::freeCount() const {
  uint32_t free = 0;
  for (uint32_t cluster = 2; cluster < layout_.clusterCount + 2; ++cluster) {
    free += get(cluster) == 0 ? 1 : 0;
  }
  return free;
}

}  // namespace hostfw::storage::fat
