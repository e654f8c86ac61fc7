// GetInfo and SetInfo of a file: EFI_FILE_INFO (with rename and move by FileName, size and times),
// EFI_FILE_SYSTEM_INFO and the volume label.
#include <Guid/FileInfo.h>
#include <Guid/FileSystemInfo.h>

#include "Fat/FatNames.h"
#include "Fat/FatTime.h"
#include "FatFile/FatFile.h"
#include "FatFile/FatFileSystem.h"
#include "FatFile/FatInfoRecords.h"

namespace FatCore {

namespace {

bool SameBytes(const VOID *a, const VOID *b, UINTN size) {
  const auto *x = static_cast<const UINT8 *>(a);
  const auto *y = static_cast<const UINT8 *>(b);
  for (UINTN i = 0; i < size; ++i) {
    if (x[i] != y[i]) {
      return false;
    }
  }
  return true;
}

bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return SameBytes(&a, &b, sizeof a);
}

bool IsZeroTime(const EFI_TIME &time) {
  const EFI_TIME zero{};
  return SameBytes(&time, &zero, sizeof time);
}

bool SameTime(const EFI_TIME &requested, const EFI_TIME &current) {
  return IsZeroTime(requested) || SameBytes(&requested, &current, sizeof requested);
}

// The name at `offset` of a record of `size` bytes, when it is terminated inside it. The record may be
// unaligned, so the characters are read bytewise into `chars`.
bool RecordName(const UINT8 *record, UINTN size, UINTN offset, CHAR16 (&chars)[kNameCapacity], FatName &name) {
  UINTN length = 0;
  for (UINTN at = offset; at + 1 < size; at += 2) {
    CHAR16 c = CHAR16(record[at] | (record[at + 1] << 8));
    if (c == 0) {
      name = {chars, length};
      return true;
    }
    if (length == kNameCapacity) {
      return false;
    }
    chars[length++] = c;
  }
  return false;
}

// The last name of a path as written.
FatName LastComponent(FatName path) {
  UINTN start = path.length;
  while (start > 0 && path.chars[start - 1] != u'\\') {
    --start;
  }
  return {path.chars + start, path.length - start};
}

}  // namespace

EFI_STATUS EFIAPI FatFile::GetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN *BufferSize,
                                   VOID *Buffer) {
  if (This == nullptr || InformationType == nullptr || BufferSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  if (SameGuid(*InformationType, gEfiFileInfoGuid)) {
    DirEntry entry;
    FatInfo info{};
    if (EFI_STATUS status = self.stat(entry, info); EFI_ERROR(status)) {
      return status;
    }
    return CopyFileInfo(info, entry.asName(), self.volume().allocationUnit(), *BufferSize, Buffer);
  }
  bool systemInfo = SameGuid(*InformationType, gEfiFileSystemInfoGuid);
  if (systemInfo || SameGuid(*InformationType, gEfiFileSystemVolumeLabelInfoIdGuid)) {
    CHAR16 label[kLabelLength];
    UINTN length = 0;
    if (EFI_ERROR(self.volume().label(label, length))) {
      return EFI_DEVICE_ERROR;
    }
    return systemInfo ? CopyFileSystemInfo(self.volume(), {label, length}, *BufferSize, Buffer)
                      : CopyVolumeLabel({label, length}, *BufferSize, Buffer);
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FatFile::SetInfo(EFI_FILE_PROTOCOL *This, EFI_GUID *InformationType, UINTN BufferSize, VOID *Buffer) {
  if (This == nullptr || InformationType == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  FatFile &self = From(This);
  bool fileInfo = SameGuid(*InformationType, gEfiFileInfoGuid);
  bool systemInfo = SameGuid(*InformationType, gEfiFileSystemInfoGuid);
  if (!fileInfo && !systemInfo && !SameGuid(*InformationType, gEfiFileSystemVolumeLabelInfoIdGuid)) {
    return EFI_UNSUPPORTED;
  }
  // A handle opened for reading may still change the attributes: that is how a read-only file is made
  // writable again. setFileInfo refuses the other fields for it.
  if (EFI_STATUS refusal = self.changeRefusal(); EFI_ERROR(refusal) && !(fileInfo && refusal == EFI_ACCESS_DENIED)) {
    return refusal;
  }
  const auto *record = static_cast<const UINT8 *>(Buffer);
  CHAR16 chars[kNameCapacity];
  FatName name{};
  if (fileInfo) {
    // A private copy of the fixed part: the caller's buffer need not be aligned.
    EFI_FILE_INFO info{};
    if (BufferSize < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) {
      return EFI_BAD_BUFFER_SIZE;
    }
    auto *fixed = reinterpret_cast<UINT8 *>(&info);
    for (UINTN i = 0; i < SIZE_OF_EFI_FILE_INFO; ++i) {
      fixed[i] = record[i];
    }
    if (info.Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16) || info.Size > BufferSize ||
        !RecordName(record, UINTN(info.Size), SIZE_OF_EFI_FILE_INFO, chars, name)) {
      return EFI_BAD_BUFFER_SIZE;
    }
    return self.setFileInfo(info, name);
  }
  UINTN nameOffset = systemInfo ? SIZE_OF_EFI_FILE_SYSTEM_INFO : 0;
  if (BufferSize < nameOffset + sizeof(CHAR16) || !RecordName(record, BufferSize, nameOffset, chars, name)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (!ValidLabel(name)) {
    return EFI_INVALID_PARAMETER;
  }
  return self.volume().setLabel(name);
}

EFI_STATUS FatFile::setFileInfo(const EFI_FILE_INFO &info, FatName newName) {
  if ((info.Attribute & ~EFI_FILE_VALID_ATTR) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_TIME *times[] = {&info.CreateTime, &info.LastAccessTime, &info.ModificationTime};
  for (const EFI_TIME *time : times) {
    if (!IsZeroTime(*time) && !ValidTime(*time)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  DirEntry entry;
  FatInfo node{};
  if (EFI_STATUS status = stat(entry, node); EFI_ERROR(status)) {
    return status;
  }
  if (((info.Attribute & EFI_FILE_DIRECTORY) != 0) != node.directory) {
    return EFI_ACCESS_DENIED;  // a file cannot become a directory or the reverse
  }
  bool renamed = !(newName.length == entry.nameLength && SameBytes(newName.chars, entry.name, newName.length * 2));
  bool resized = !node.directory && info.FileSize != node.size;
  bool retimed = !SameTime(info.CreateTime, node.create) || !SameTime(info.LastAccessTime, node.access) ||
                 !SameTime(info.ModificationTime, node.modify);
  UINT64 attributes = info.Attribute & ~EFI_FILE_DIRECTORY;
  if (path_.root() && (renamed || attributes != node.attributes)) {
    return EFI_ACCESS_DENIED;  // the root has no entry to change
  }
  if ((!writable_ || (node.attributes & EFI_FILE_READ_ONLY) != 0) && (renamed || resized || retimed)) {
    return EFI_ACCESS_DENIED;  // a read-only handle or file takes only a change of its attributes
  }
  if (renamed) {
    if (EFI_STATUS status = rename(newName); EFI_ERROR(status)) {
      return status;
    }
  }
  if (resized) {
    if (EFI_STATUS status = volume().resize(path_.view(), info.FileSize); EFI_ERROR(status)) {
      return status;
    }
  }
  if (retimed && !path_.root()) {
    auto given = [](const EFI_TIME &time) { return IsZeroTime(time) ? nullptr : &time; };
    if (EFI_STATUS status = volume().setTimes(path_.view(), given(info.CreateTime), given(info.LastAccessTime),
                                              given(info.ModificationTime));
        EFI_ERROR(status)) {
      return status;
    }
  }
  if (attributes != node.attributes) {
    return volume().setAttributes(path_.view(), attributes);
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatFile::rename(FatName newName) {
  FatNodePath parent(fileSystem_->platform());
  FatNodePath target(fileSystem_->platform());
  if (!parent.assign(path_)) {
    return EFI_OUT_OF_RESOURCES;
  }
  parent.pop();
  bool exists = false;
  FatName finalName{};
  if (EFI_STATUS status = ResolvePath(volume(), parent, newName, target, exists, finalName); EFI_ERROR(status)) {
    return status;
  }
  if (exists) {
    // Only the node itself may answer to the new name: a change of case.
    if (!(target == path_)) {
      return EFI_ACCESS_DENIED;
    }
    target.pop();
    finalName = LastComponent(newName);
  }
  if (!ValidName(finalName)) {
    return EFI_INVALID_PARAMETER;
  }
  // The handle's new path is made first, so that nothing can fail once the node has moved.
  FatNodePath moved(fileSystem_->platform());
  if (!moved.assign(target) || !moved.push(finalName)) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (directory_ && target.inside(path_)) {
    return EFI_ACCESS_DENIED;  // a directory cannot move into itself
  }
  if (EFI_STATUS status = volume().rename(path_.view(), target.view(), finalName); EFI_ERROR(status)) {
    return status;
  }
  path_.swap(moved);
  return EFI_SUCCESS;
}

}  // namespace FatCore
