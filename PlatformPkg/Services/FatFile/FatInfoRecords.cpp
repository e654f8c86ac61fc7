/*
 * Builds the records callers receive: each function fills a fixed part on the stack, and
 * CopyRecord appends the name and copies the whole bytewise, so the caller's buffer may be
 * unaligned.
 */
#include "FatFile/FatInfoRecords.h"

#include <Guid/FileInfo.h>
#include <Guid/FileSystemInfo.h>
#include <Protocol/SimpleFileSystem.h>

namespace FatCore {

namespace {

void CopyBytes(UINT8 *to, const VOID *from, UINTN size) {
  const auto *bytes = static_cast<const UINT8 *>(from);
  for (UINTN i = 0; i < size; ++i) {
    to[i] = bytes[i];
  }
}

// A fixed part followed by a terminated name; the record's Size field (when it has one) is set here.
template <typename Fixed>
EFI_STATUS CopyRecord(Fixed fixed, UINTN fixedSize, FatName name, UINTN &bufferSize, VOID *buffer) {
  // The terminator is counted: a name of 2 characters adds (2 + 1) * 2 = 6 bytes to the fixed
  // part.
  UINTN size = fixedSize + (name.length + 1) * sizeof(CHAR16);
  if (bufferSize < size) {
    bufferSize = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  // Checked after the size, so a null buffer with a size of 0 still learns the size needed.
  if (buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  fixed.Size = size;
  auto *bytes = static_cast<UINT8 *>(buffer);
  CopyBytes(bytes, &fixed, fixedSize);
  CopyBytes(bytes + fixedSize, name.chars, name.length * sizeof(CHAR16));
  const CHAR16 terminator = 0;
  CopyBytes(bytes + size - sizeof(CHAR16), &terminator, sizeof terminator);
  bufferSize = size;
  return EFI_SUCCESS;
}

// Gives CopyRecord a Size to set for a label record; with a fixedSize of 0 it is not copied out.
struct NoFixedPart {
  UINT64 Size;
};

}  // namespace

EFI_STATUS CopyFileInfo(const FatInfo &info, FatName name, UINT32 allocationUnit, UINTN &bufferSize, VOID *buffer) {
  EFI_FILE_INFO fixed{};
  fixed.FileSize = info.size;
  // Rounds up to whole units: with units of 4096, 4097 bytes give 8192 / 4096 * 4096 = 8192, while
  // an empty file stays 0.
  fixed.PhysicalSize = (info.size + allocationUnit - 1) / allocationUnit * allocationUnit;
  fixed.CreateTime = info.create;
  fixed.LastAccessTime = info.access;
  fixed.ModificationTime = info.modify;
  fixed.Attribute = info.attributes | (info.directory ? EFI_FILE_DIRECTORY : 0);
  return CopyRecord(fixed, SIZE_OF_EFI_FILE_INFO, name, bufferSize, buffer);
}

EFI_STATUS CopyFileSystemInfo(FatVolume &volume, FatName label, UINTN &bufferSize, VOID *buffer) {
  EFI_FILE_SYSTEM_INFO fixed{};
  fixed.ReadOnly = volume.readOnly();
  fixed.VolumeSize = volume.volumeSize();
  fixed.FreeSpace = volume.freeSpace();
  fixed.BlockSize = volume.allocationUnit();
  return CopyRecord(fixed, SIZE_OF_EFI_FILE_SYSTEM_INFO, label, bufferSize, buffer);
}

EFI_STATUS CopyVolumeLabel(FatName label, UINTN &bufferSize, VOID *buffer) {
  return CopyRecord(NoFixedPart{}, 0, label, bufferSize, buffer);
}

}  // namespace FatCore
