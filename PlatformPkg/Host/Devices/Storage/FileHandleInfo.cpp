// GetInfo and SetInfo of a file handle: EFI_FILE_INFO (with rename and move by FileName),
// EFI_FILE_SYSTEM_INFO and the volume label.
#include <cstring>
#include <string>

#include <Fat/FatNames.h>

#include "Devices/Storage/EfiTime.h"
#include "Devices/Storage/FatNames.h"
#include "Devices/Storage/FileHandle.h"
#include "Devices/Storage/FileSystem.h"
#include "Devices/Storage/InfoRecords.h"
#include "Devices/Storage/PathResolver.h"
#include "Guid/FileInfo.h"
#include "Guid/FileSystemInfo.h"

namespace hostfw::storage {

namespace {

// An EFI_GUID is 16 bytes with no padding between its fields, so comparing the raw bytes is exact.
bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The name at the end of a record, when it is terminated inside it.
bool RecordName(const std::vector<uint8_t> &record, size_t offset, std::u16string &name) {
  // The name is cleared first, and a false result can still leave part of a name in it, so callers
  // use it only after true.
  name.clear();
  // A unit is read only when both of its bytes lie in the record. With offset 80 and 85 bytes,
  // units are read at 80 and 82, and the odd last byte is ignored.
  for (size_t at = offset; at + 1 < record.size(); at += 2) {
    char16_t c;
    std::memcpy(&c, record.data() + at, sizeof c);
    if (c == 0) {
      return true;
    }
    name += c;
  }
  return false;
}

// Compares whole path components, and a directory counts as inside itself. The size test comes
// first because std::equal would otherwise read past the end of a shorter path.
bool IsInside(const NodePath &path, const NodePath &directory) {
  return path.size() >= directory.size() && std::equal(directory.begin(), directory.end(), path.begin());
}

// An all-zero time in a request means "leave this one alone", so it counts as the same. Otherwise
// the whole structure is compared, time zone included.
bool SameTime(const EFI_TIME &requested, const EFI_TIME &current) {
  return IsZeroEfiTime(requested) || std::memcmp(&requested, &current, sizeof requested) == 0;
}

}  // namespace

EFI_STATUS EFIAPI FileHandle::GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize,
                                      VOID *Buffer) {
  // Buffer is not tested here because CopyRecord accepts null while the size is too small, which
  // lets a caller ask for the size first.
  if (This == nullptr || InformationType == nullptr || BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  Volume &volume = self.fileSystem_->volume();
  if (SameGuid(*InformationType, gEfiFileInfoGuid)) {
    NodeInfo node;
    if (EFI_ERROR(volume.stat(self.path_, node))) {
      return EFI_DEVICE_ERROR;
    }
    return CopyRecord(FileInfoRecord(node, node.name, volume.allocationUnit()), BufferSize, Buffer);
  }
  bool systemInfo = SameGuid(*InformationType, gEfiFileSystemInfoGuid);
  if (systemInfo || SameGuid(*InformationType, gEfiFileSystemVolumeLabelInfoIdGuid)) {
    std::u16string label;
    SpaceInfo space;
    // The free space is asked for only when the whole system record is wanted; a label request
    // leaves it unread.
    if (EFI_ERROR(volume.label(label)) || (systemInfo && EFI_ERROR(volume.space(space)))) {
      return EFI_DEVICE_ERROR;
    }
    return CopyRecord(systemInfo ? FileSystemInfoRecord(volume.readOnly(), space, label) : VolumeLabelRecord(label),
                      BufferSize, Buffer);
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FileHandle::SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN BufferSize,
                                      VOID *Buffer) {
  if (This == nullptr || InformationType == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FileHandle &self = From(This);
  bool fileInfo = SameGuid(*InformationType, gEfiFileInfoGuid);
  bool systemInfo = SameGuid(*InformationType, gEfiFileSystemInfoGuid);
  // The type is settled before the handle's right to change anything, so an unknown type gives
  // EFI_UNSUPPORTED even on a read-only handle.
  if (!fileInfo && !systemInfo && !SameGuid(*InformationType, gEfiFileSystemVolumeLabelInfoIdGuid)) {
    return EFI_UNSUPPORTED;
  }
  // A handle opened for reading may still change the attributes: that is how a read-only file is made
  // writable again. setFileInfo refuses the other fields for it.
  if (EFI_STATUS refusal = self.changeRefusal(); EFI_ERROR(refusal) && !(fileInfo && refusal == EFI_ACCESS_DENIED)) {
    return refusal;
  }
  // A private copy: the caller's buffer need not be aligned, and is only read once.
  const auto *bytes = static_cast<const uint8_t *>(Buffer);
  std::vector<uint8_t> record(bytes, bytes + BufferSize);
  std::u16string name;
  if (fileInfo) {
    return self.setFileInfo(record);
  }
  // The label follows the fixed header in a system info record, but is the entire record for the
  // label type. Either way there must be room for at least the terminator.
  size_t nameOffset = systemInfo ? SIZE_OF_EFI_FILE_SYSTEM_INFO : 0;
  if (record.size() < nameOffset + sizeof(char16_t) || !RecordName(record, nameOffset, name)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  return self.setLabel(name);
}

EFI_STATUS FileHandle::setLabel(std::u16string_view label) {
  if (!FatCore::ValidLabel({label.data(), label.size()})) {
    return EFI_INVALID_PARAMETER;
  }
  return fileSystem_->volume().setLabel(std::u16string(label));
}

// Makes every check it can before the first change, then applies rename, size, times and
// attributes in that order. There is no rollback: if a later step fails, the earlier ones stay
// done.
EFI_STATUS FileHandle::setFileInfo(const std::vector<uint8_t> &record) {
  EFI_FILE_INFO info{};
  std::u16string newName;
  if (record.size() < SIZE_OF_EFI_FILE_INFO + sizeof(char16_t)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  std::memcpy(&info, record.data(), SIZE_OF_EFI_FILE_INFO);
  // The record's own Size bounds the name, even if the caller's buffer is longer. Size is compared
  // with the buffer before it is used to cut the copy, so the cut cannot run past the end. With
  // the 80-byte header, the smallest Size accepted is 82, and a name of one letter needs 84.
  if (info.Size < SIZE_OF_EFI_FILE_INFO + sizeof(char16_t) || info.Size > record.size() ||
      !RecordName(std::vector<uint8_t>(record.begin(), record.begin() + ptrdiff_t(info.Size)), SIZE_OF_EFI_FILE_INFO,
                  newName)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if ((info.Attribute & ~EFI_FILE_VALID_ATTR) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_TIME *times[3] = {&info.CreateTime, &info.LastAccessTime, &info.ModificationTime};
  for (const EFI_TIME *time : times) {
    if (!IsZeroEfiTime(*time) && !ValidEfiTime(*time)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  Volume &volume = fileSystem_->volume();
  NodeInfo node;
  if (EFI_ERROR(volume.stat(path_, node))) {
    return EFI_DEVICE_ERROR;
  }
  if (((info.Attribute & EFI_FILE_DIRECTORY) != 0) != node.directory) {
    return EFI_ACCESS_DENIED;  // a file cannot become a directory or the reverse
  }
  // The comparison is exact, so a change of case counts as a rename, and so does a path that leads
  // to another directory.
  bool renamed = newName != node.name;
  // The FileSize given for a directory is ignored rather than refused.
  bool resized = !node.directory && info.FileSize != node.size;
  bool retimed = !SameTime(info.CreateTime, node.create) || !SameTime(info.LastAccessTime, node.access) ||
                 !SameTime(info.ModificationTime, node.modify);
  // The directory bit was matched against the node above and is kept apart in node.directory, so
  // it is taken off before the attributes are compared and set.
  uint64_t attributes = info.Attribute & ~EFI_FILE_DIRECTORY;
  if (path_.empty() && (renamed || attributes != node.attributes)) {
    return EFI_ACCESS_DENIED;  // the root has no entry to change
  }
  // The test looks at the attributes the file has now, not those requested. Clearing the read-only
  // bit and resizing in one call is therefore refused; the bit has to be cleared by a call of its
  // own first.
  if ((!writable_ || (node.attributes & EFI_FILE_READ_ONLY) != 0) && (renamed || resized || retimed)) {
    return EFI_ACCESS_DENIED;  // a read-only handle or file takes only a change of its attributes
  }
  // The rename comes first because it updates path_, which the steps below use to reach the node.
  if (renamed) {
    if (EFI_STATUS status = rename(newName); EFI_ERROR(status)) {
      return status;
    }
  }
  if (resized) {
    if (EFI_STATUS status = volume.resize(path_, info.FileSize); EFI_ERROR(status)) {
      return status;
    }
  }
  // The times follow the resize, so a time given here replaces whatever the resize left. For the
  // root they are passed over without an error.
  if (retimed && !path_.empty()) {
    // A null pointer tells the volume to keep that time. The others point into info, which lives
    // until the call returns.
    auto given = [](const EFI_TIME &time) { return IsZeroEfiTime(time) ? nullptr : &time; };
    if (EFI_STATUS status =
            volume.setTimes(path_, given(info.CreateTime), given(info.LastAccessTime), given(info.ModificationTime));
        EFI_ERROR(status)) {
      return status;
    }
  }
  // Attributes go last, so that a read-only bit set by the same record is not yet in place when
  // the size and times change.
  if (attributes != node.attributes) {
    return volume.setAttributes(path_, attributes);
  }
  return EFI_SUCCESS;
}

EFI_STATUS FileHandle::rename(const std::u16string &newName) {
  if (path_.empty()) {
    return EFI_ACCESS_DENIED;
  }
  Volume &volume = fileSystem_->volume();
  // A new name is resolved from the directory that holds the node, so a plain name renames it in
  // place and a path can move it.
  NodePath parent(path_.begin(), path_.end() - 1);
  Resolved target = ResolvePath(volume, parent, newName);
  if (EFI_ERROR(target.status)) {
    return target.status;
  }
  std::u16string finalName = target.missingName;
  if (target.exists) {
    // Only the node itself may answer to the new name: a change of case.
    if (target.path != path_) {
      return EFI_ACCESS_DENIED;
    }
    // Without its last component, target.path names the directory, just as it does when the target
    // is missing, and the code below can treat both cases alike.
    target.path.pop_back();
    // The resolved path carries the old spelling, so the new one is cut from the caller's text:
    // "\DIR\b.txt" gives "b.txt".
    size_t lastSeparator = newName.find_last_of(u'\\');
    finalName = lastSeparator == std::u16string::npos ? newName : newName.substr(lastSeparator + 1);
  }
  if (!ValidFatName(finalName)) {
    return EFI_INVALID_PARAMETER;
  }
  // Moving \A to \A\B resolves to the directory \A, which equals path_, and IsInside counts that
  // as inside. A file has nothing beneath it and needs no such test.
  if (directory_ && IsInside(target.path, path_)) {
    return EFI_ACCESS_DENIED;  // a directory cannot move into itself
  }
  if (EFI_STATUS status = volume.rename(path_, target.path, finalName); EFI_ERROR(status)) {
    return status;
  }
  // The handle follows its node to the new name only once the volume has accepted it; after a
  // failure path_ still names the old place.
  path_ = std::move(target.path);
  path_.push_back(finalName);
  return EFI_SUCCESS;
}

}  // namespace hostfw::storage
