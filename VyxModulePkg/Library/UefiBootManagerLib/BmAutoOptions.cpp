// The boot options the library makes for the boot devices present: added when a device appears, removed when
// it is gone; options the user or an operating system made are never touched.
#include "BmInternal.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Protocol/BlockIo.h>
#include <Protocol/LoadFile.h>
#include <Protocol/SimpleFileSystem.h>
#include <Uefi/UefiLoadOption.h>

namespace {

// A pool array that grows by one record at a time; Items is null until the first device is
// appended, and SyncAutoBootOptions releases it.
struct OptionList {
  LOAD_OPTION_RECORD *Items = nullptr;
  UINTN Count = 0;
};

// Adds one record for the handle, or nothing when it has no device path or no description. Past
// that check the description is freed here whether or not a record was made.
void AppendDevice(OptionList *List, EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
  CHAR16 *Description = Path != nullptr ? GetBootDescription(Handle) : nullptr;
  if (Description == nullptr) {
    return;
  }
  auto *Grown = static_cast<LOAD_OPTION_RECORD *>(PoolRealloc(
      List->Count * sizeof(LOAD_OPTION_RECORD), (List->Count + 1) * sizeof(LOAD_OPTION_RECORD), List->Items));
  ASSERT_TEXT(Grown != nullptr, "BootOptions != ((void *) 0)");
  if (Grown != nullptr) {
    List->Items = Grown;
    const EFI_STATUS Status =
        FillLoadOptionRecord(&Grown[List->Count], LOAD_OPTION_NUMBER_UNASSIGNED, LoadOptionTypeBoot, LOAD_OPTION_ACTIVE,
                             Description, Path, nullptr, 0);
    ASSERT_EFI_ERROR(Status);
    // A slot counts once it is filled; after a failed fill Count is unchanged and the next device
    // takes the same slot.
    List->Count += EFI_ERROR(Status) ? 0 : 1;
  }
  PoolFree(Description);
}

// The order here is the order in which missing options are later appended: removable block
// devices, fixed ones, file systems without block I/O, then load-file handles.
OptionList EnumerateBootDevices() {
  OptionList List;
  HandleList Blocks(&gEfiBlockIoProtocolGuid);
  for (int Removable = 1; Removable >= 0; --Removable) {
    for (EFI_HANDLE Handle : Blocks) {
      auto *BlockIo = static_cast<EFI_BLOCK_IO_PROTOCOL *>(ProtocolOf(Handle, &gEfiBlockIoProtocolGuid));
      // Partitions get no option of their own. A file system on one also carries block I/O, so the
      // volume pass below leaves it out too.
      if (BlockIo != nullptr && !BlockIo->Media->LogicalPartition &&
          bool(BlockIo->Media->RemovableMedia) == bool(Removable)) {
        AppendDevice(&List, Handle);
      }
    }
  }
  HandleList Volumes(&gEfiSimpleFileSystemProtocolGuid);
  for (EFI_HANDLE Handle : Volumes) {
    if (ProtocolOf(Handle, &gEfiBlockIoProtocolGuid) == nullptr) {
      AppendDevice(&List, Handle);
    }
  }
  HandleList Loaders(&gEfiLoadFileProtocolGuid);
  for (EFI_HANDLE Handle : Loaders) {
    EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handle);
    if (Path != nullptr && !IsMenuApplicationPath(Path)) {
      AppendDevice(&List, Handle);
    }
  }
  return List;
}

// Later records whose description equals an earlier one's get " 2", " 3" ... in enumeration order.
void MakeDescriptionsUnique(OptionList &List) {
  auto *Visited = static_cast<bool *>(PoolAllocZero(List.Count != 0 ? List.Count : 1));
  ASSERT_TEXT(Visited != nullptr, "Visited != ((void *) 0)");
  if (Visited == nullptr) {
    return;
  }
  for (UINTN First = 0; First < List.Count; ++First) {
    // A record that was already matched belongs to an earlier group and must not start another.
    if (Visited[First]) {
      continue;
    }
    // Three records named "UEFI USB Device" end as "UEFI USB Device", "UEFI USB Device 2" and
    // "UEFI USB Device 3"; the first keeps its name.
    UINTN Suffix = 2;
    for (UINTN Later = First + 1; Later < List.Count; ++Later) {
      if (Visited[Later] || StrCompare(List.Items[Later].Description, List.Items[First].Description) != 0) {
        continue;
      }
      Visited[Later] = true;
      CHAR16 *Old = List.Items[Later].Description;
      // The extra 84 bytes are 42 characters, room for the space and the digits; StrSize already
      // counts the terminator.
      const UINTN Size = StrSize(Old) + 2 * sizeof(CHAR16) * 21;
      auto *Renamed = static_cast<CHAR16 *>(PoolAlloc(Size));
      if (Renamed != nullptr) {
        UnicodeFormat(Renamed, Size, u"%s %d", Old, Suffix);
        List.Items[Later].Description = Renamed;
        PoolFree(Old);
      }
      // The number is used up even when the allocation failed: that record keeps its old name and
      // the later ones keep their place in the count.
      ++Suffix;
    }
  }
  PoolFree(Visited);
}

}  // namespace

VOID EFIAPI SyncAutoBootOptions() {
  OptionList Devices = EnumerateBootDevices();
  MakeDescriptionsUnique(Devices);
  for (UINTN Index = 0; Index < Devices.Count; ++Index) {
    // This GUID is a marker, not arguments for the image. A failed copy leaves the record without
    // one.
    auto *Marker = static_cast<UINT8 *>(PoolAllocCopy(sizeof(EFI_GUID), &gBootManagerAutoCreateGuid));
    if (Marker != nullptr) {
      Devices.Items[Index].OptionalData = Marker;
      Devices.Items[Index].OptionalDataSize = sizeof(EFI_GUID);
    }
  }
  UINTN StoredCount = 0;
  LOAD_OPTION_RECORD *Stored = ReadAllBootOptions(&StoredCount);
  for (UINTN Index = 0; Index < StoredCount; ++Index) {
    const LOAD_OPTION_RECORD &Option = Stored[Index];
    // BBS options are left alone even when they match no enumerated device.
    if (!IsNode(Option.FilePath, BBS_DEVICE_PATH, BBS_BBS_DP) && IsAutoCreated(Option) &&
        IndexOfLoadOption(&Option, Devices.Items, Devices.Count) < 0) {
      const EFI_STATUS Status = RemoveLoadOption(Option.OptionNumber, LoadOptionTypeBoot);
      ASSERT_EFI_ERROR(Status);
    }
  }
  for (UINTN Index = 0; Index < Devices.Count; ++Index) {
    // Stored is still the list read before the removals; the options removed from it had matched
    // no device.
    if (IndexOfLoadOption(&Devices.Items[Index], Stored, StoredCount) < 0) {
      AppendLoadOption(&Devices.Items[Index]);
    }
  }
  if (Stored != nullptr) {
    ReleaseLoadOptionArray(Stored, StoredCount);
  }
  if (Devices.Items != nullptr) {
    ReleaseLoadOptionArray(Devices.Items, Devices.Count);
  }
}
