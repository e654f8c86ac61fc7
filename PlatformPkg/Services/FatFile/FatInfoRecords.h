// The variable-length records of GetInfo and directory reads, written straight into the caller's buffer:
// EFI_BUFFER_TOO_SMALL with the size needed when one does not fit.
#pragma once

#include "Fat/FatVolume.h"

namespace FatCore {

// EFI_FILE_INFO under the name given ("." and ".." included); files take whole allocation units.
EFI_STATUS CopyFileInfo(const FatInfo &info, FatName name, UINT32 allocationUnit, UINTN &bufferSize, VOID *buffer);
EFI_STATUS CopyFileSystemInfo(FatVolume &volume, FatName label, UINTN &bufferSize, VOID *buffer);
EFI_STATUS CopyVolumeLabel(FatName label, UINTN &bufferSize, VOID *buffer);

}  // namespace FatCore
