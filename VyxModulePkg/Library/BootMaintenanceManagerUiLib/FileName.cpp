/*
 * Finds the last file path node of a device path and returns the text after its last backslash in
 * a pool buffer the caller frees; a path without such text, or a failed allocation, gives NULL.
 */
#include "FileName.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>

CHAR16 *FileNameOf(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const EFI_DEVICE_PATH_PROTOCOL *File = nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    File = DevicePathType(Node) == MEDIA_DEVICE_PATH && DevicePathSubType(Node) == MEDIA_FILEPATH_DP ? Node : File;
  }
  const UINTN Size = File != nullptr ? DevicePathNodeSize(File) : 0;
  if (Size <= END_DEVICE_PATH_LENGTH) {
    return nullptr;
  }
  // The node's text need not end in a zero, so the zeroed buffer is one CHAR16 longer than the
  // text.
  auto *Name = static_cast<CHAR16 *>(PoolAllocZero(Size - END_DEVICE_PATH_LENGTH + sizeof(CHAR16)));
  if (Name != nullptr) {
    CopyMem(Name, reinterpret_cast<const UINT8 *>(File) + END_DEVICE_PATH_LENGTH, Size - END_DEVICE_PATH_LENGTH);
  }
  CHAR16 *Last = Name;
  for (CHAR16 *At = Name; At != nullptr && *At != 0; ++At) {
    Last = *At == u'\\' ? At + 1 : Last;
  }
  CHAR16 *Copy = Last != nullptr && *Last != 0 ? static_cast<CHAR16 *>(PoolAllocCopy(StrSize(Last), Last)) : nullptr;
  if (Name != nullptr) {
    PoolFree(Name);
  }
  return Copy;
}
