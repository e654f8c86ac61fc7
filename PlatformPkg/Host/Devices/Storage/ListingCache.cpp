/*
 * Answers directory listings from a map keyed by path and reads the volume beneath only for a
 * directory not yet in it. Operations that change the volume go straight through, and their status
 * passes through changed(), which empties the whole map rather than working out which directories
 * were touched.
 */
#include "Devices/Storage/ListingCache.h"

namespace hostfw::storage {

EFI_STATUS ListingCache::list(const NodePath &directory, std::vector<NodeInfo> &entries) {
  if (auto kept = listed_.find(directory); kept != listed_.end()) {
    entries = kept->second;
    return EFI_SUCCESS;
  }
  // Counted before the result is known, so a listing that fails is included.
  ++listings_;
  const EFI_STATUS status = volume_->list(directory, entries);
  // A failure is not kept, and the next call asks the volume again.
  if (!EFI_ERROR(status)) {
    listed_.emplace(directory, entries);
  }
  return status;
}

EFI_STATUS ListingCache::write(const NodePath &path, uint64_t offset, const void *buffer, size_t size) {
  // The write runs first, as the argument, and the map is emptied after it. Even a plain write
  // matters, because kept entries hold file sizes.
  return changed(volume_->write(path, offset, buffer, size));
}

EFI_STATUS ListingCache::resize(const NodePath &path, uint64_t size) {
  return changed(volume_->resize(path, size));
}

EFI_STATUS ListingCache::create(const NodePath &directory, const std::u16string &name, bool isDirectory,
                                uint64_t attributes) {
  return changed(volume_->create(directory, name, isDirectory, attributes));
}

EFI_STATUS ListingCache::remove(const NodePath &path) {
  return changed(volume_->remove(path));
}

EFI_STATUS ListingCache::rename(const NodePath &from, const NodePath &toDirectory, const std::u16string &name) {
  return changed(volume_->rename(from, toDirectory, name));
}

EFI_STATUS ListingCache::setAttributes(const NodePath &path, uint64_t attributes) {
  return changed(volume_->setAttributes(path, attributes));
}

EFI_STATUS ListingCache::setTimes(const NodePath &path, const EFI_TIME *create, const EFI_TIME *access,
                                  const EFI_TIME *modify) {
  return changed(volume_->setTimes(path, create, access, modify));
}

EFI_STATUS ListingCache::setLabel(const std::u16string &label) {
  return changed(volume_->setLabel(label));
}

}  // namespace hostfw::storage
