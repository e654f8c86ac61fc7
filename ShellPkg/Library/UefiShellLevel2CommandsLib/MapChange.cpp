/*
 * Changes the shell's mappings through SetMap: with no device path it removes a name, with one it
 * adds the name to that device. Deleting and adding work over lists of handles, while assigning
 * works on the one device its target names. Texts and paths that the shell lends out can go stale
 * once a mapping changes, so what is needed across a SetMap call is held as a pool copy.
 * MapTouchBlockDevices changes no names; it only prompts the devices, and is useful before handles
 * are listed.
 */
#include <Library/DevicePathLib.h>
#include <Library/SortLib.h>
#include <Protocol/SimpleFileSystem.h>

#include "MapChange.h"

namespace {

// Removes the first of the handle's names that matches Pattern; at most one name per device.
EFI_STATUS DeleteByHandle(CONST CHAR16 *Pattern, EFI_HANDLE Handle) {
  // Names belongs to the shell and may be gone after SetMap, but Name is a separate pool copy
  // freed here. The pattern is matched with the ':' left on, so "fs0" does not match "FS0:" while
  // "fs0*" does.
  CONST CHAR16 *Names = MapNamesOfHandle(Handle);
  CHAR16 *Name = nullptr;
  if (Names == nullptr || !MapSearchNameList(Names, Pattern, &Name, TRUE, FALSE)) {
    return EFI_NOT_FOUND;
  }
  const EFI_STATUS Status = gShellProtocolInstance->SetMap(nullptr, Name);
  PoolFree(Name);
  return Status;
}

// Each handle of the list, with DevicePath required or refused, loses one matching name.
BOOLEAN DeleteFromHandles(CONST CHAR16 *Pattern, EFI_HANDLE *Handles, UINTN Count, BOOLEAN WithoutDevicePath) {
  BOOLEAN Deleted = FALSE;
  for (UINTN Index = 0; Index < Count; ++Index) {
    if (WithoutDevicePath && MapHandleHas(Handles[Index], &gEfiDevicePathProtocolGuid)) {
      continue;
    }
    // The call stands left of the || so that it still runs for the remaining handles once Deleted
    // is TRUE.
    Deleted = DeleteByHandle(Pattern, Handles[Index]) == EFI_SUCCESS || Deleted;
  }
  return Deleted;
}

// The device path a target names: a mapping name, as shell handle numbers are not kept by this shell yet.
EFI_DEVICE_PATH_PROTOCOL *TargetDevicePath(CONST CHAR16 *Target) {
  CONST EFI_DEVICE_PATH_PROTOCOL *Path = gShellProtocolInstance->GetDevicePathFromMap(Target);
  // A copy: assigning a name can free the mapping the path belongs to.
  return Path == nullptr ? nullptr : DuplicateDevicePath(Path);
}

BOOLEAN EndsWithColon(CONST CHAR16 *Text) {
  const UINTN Length = StrLen(Text);
  return Length > 0 && Text[Length - 1] == u':';
}

// Checks at most Count characters and stops early at the terminator; a null or empty Text passes,
// so the caller has to check for an empty name itself.
BOOLEAN MapIsLettersAndDigits(CONST CHAR16 *Text, UINTN Count) {
  for (UINTN Index = 0; Text != nullptr && Index < Count && Text[Index] != u'\0'; ++Index) {
    const CHAR16 C = Text[Index];
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9'))) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

// Works in two passes: handles with a device path, then block devices without one, so that no
// handle is visited twice. With "*" a device named "FS0:;BLK1:" loses only "FS0:".
EFI_STATUS MapDelete(IN CONST CHAR16 *Pattern) {
  UINTN Count = 0;
  EFI_STATUS Status = EFI_SUCCESS;
  EFI_HANDLE *Handles = MapHandlesWith(&gEfiDevicePathProtocolGuid, &Count, &Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BOOLEAN Deleted = DeleteFromHandles(Pattern, Handles, Count, FALSE);
  ShellFreeIfSet(Handles);
  // No status is needed here: on failure Count is 0 and the pass does nothing.
  Handles = MapHandlesWith(&gEfiBlockIoProtocolGuid, &Count, nullptr);
  Deleted = DeleteFromHandles(Pattern, Handles, Count, TRUE) || Deleted;
  ShellFreeIfSet(Handles);
  return Deleted ? EFI_SUCCESS : EFI_NOT_FOUND;
}

SHELL_STATUS MapAssign(IN CONST CHAR16 *Name, IN CONST CHAR16 *Target, IN BOOLEAN Sfo) {
  if (!EndsWithColon(Target)) {
    Level2Print(STR_GEN_PARAM_INV, kMapCommand, Target);
    return SHELL_INVALID_PARAMETER;
  }
  const BOOLEAN HasColon = EndsWithColon(Name);
  // Counts the name without its ':', so both "abc" and "abc:" give 3, and ":" gives 0 and is
  // refused below.
  const UINTN Length = StrLen(Name) - (HasColon ? 1 : 0);
  // A name needs at least one character before its ':'.
  if (Length == 0 || !MapIsLettersAndDigits(Name, Length)) {
    Level2Print(STR_GEN_PARAM_INV, kMapCommand, Name);
    return SHELL_INVALID_PARAMETER;
  }
  CHAR16 *NewName = AppendFormattedString(nullptr, u"%s%s", Name, HasColon ? u"" : u":");
  if (NewName == nullptr) {
    Level2Print(STR_GEN_STATUS, kMapCommand, EFI_OUT_OF_RESOURCES);
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard Release{NewName};
  EFI_DEVICE_PATH_PROTOCOL *Path = TargetDevicePath(Target);
  if (Path == nullptr) {
    Level2Print(STR_GEN_PARAM_INV, kMapCommand, Target);
    return SHELL_INVALID_PARAMETER;
  }
  const EFI_STATUS Status = gShellProtocolInstance->SetMap(Path, NewName);
  PoolFree(Path);
  if (EFI_ERROR(Status)) {
    Level2Print(STR_MAP_NO_TARGET, kMapCommand, Target);
    return SHELL_DEVICE_ERROR;
  }
  // Name may still lack its ':' here; the selection in MapShowTable adds one before it compares.
  return MapShowTable({FALSE, FALSE, FALSE, nullptr, Sfo, Name}, TRUE);
}

// Instead of returning early, each step is skipped once Status holds an error, so control always
// reaches the frees at the end. Having no file system at all counts as success.
EFI_STATUS MapAddNewDevices() {
  EFI_HANDLE *Handles = HandleParsingHandlesWithProtocol(&gEfiSimpleFileSystemProtocolGuid);
  if (Handles == nullptr) {
    return EFI_SUCCESS;
  }
  UINTN Count = 0;
  while (Handles[Count] != nullptr) {
    ++Count;
  }
  // Sized for the case where each handle has a device path; handles without one are left out, so
  // PathCount can end up below Count. Only the array is owned, not the paths in it.
  auto *Paths = static_cast<EFI_DEVICE_PATH_PROTOCOL **>(PoolAllocZero(Count * sizeof(EFI_DEVICE_PATH_PROTOCOL *)));
  EFI_DEVICE_PATH_PROTOCOL **Table = nullptr;
  EFI_STATUS Status = Paths == nullptr ? EFI_OUT_OF_RESOURCES : ConsistMappingBuildTable(&Table);
  UINTN PathCount = 0;
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < Count; ++Index) {
    if (EFI_DEVICE_PATH_PROTOCOL *Path = GetHandleDevicePath(Handles[Index]); Path != nullptr) {
      Paths[PathCount++] = Path;
    }
  }
  if (!EFI_ERROR(Status)) {
    // Default names are handed out in loop order, so sorting first makes their numbers follow the
    // order of the paths, not that of the handles.
    QuickSortBuffer(Paths, PathCount);
  }
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < PathCount; ++Index) {
    // The lookup moves the pointer it is given, so it gets a copy and Paths[Index] still points to
    // the start for SetMap.
    EFI_DEVICE_PATH_PROTOCOL *Walk = Paths[Index];
    if (gShellProtocolInstance->GetMapFromDevicePath(&Walk) != nullptr) {
      continue;
    }
    CHAR16 *Name = ShellCommandNewDefaultMapName(MappingTypeFs);
    Status = Name == nullptr ? EFI_OUT_OF_RESOURCES : gShellProtocolInstance->SetMap(Paths[Index], Name);
    ShellFreeIfSet(Name);
    // The consistent name is an extra: failing to make or set it leaves Status alone and the loop
    // goes on, whereas a failed default name ends it.
    if (CHAR16 *Consistent = EFI_ERROR(Status) ? nullptr : ConsistMappingMakeName(Paths[Index], Table)) {
      gShellProtocolInstance->SetMap(Paths[Index], Consistent);
      PoolFree(Consistent);
    }
  }
  if (Table != nullptr) {
    ConsistMappingFreeTable(Table);
  }
  ShellFreeIfSet(Paths);
  PoolFree(Handles);
  return Status;
}

VOID MapTouchBlockDevices() {
  UINTN Count = 0;
  EFI_HANDLE *Handles = MapHandlesWith(&gEfiBlockIoProtocolGuid, &Count, nullptr);
  for (UINTN Index = 0; Index < Count; ++Index) {
    EFI_BLOCK_IO_PROTOCOL *BlockIo = nullptr;
    // The protocol is fetched anew for each handle, since the list is a snapshot and a read on one
    // device may change others. Partitions are passed over, so only whole devices are read.
    if (!EFI_ERROR(
            gBS->HandleProtocol(Handles[Index], &gEfiBlockIoProtocolGuid, reinterpret_cast<VOID **>(&BlockIo))) &&
        !BlockIo->Media->LogicalPartition) {
      // Only to make removable media look again; what it answers does not matter.
      BlockIo->ReadBlocks(BlockIo, BlockIo->Media->MediaId, 0, 0, nullptr);
    }
  }
  ShellFreeIfSet(Handles);
}
