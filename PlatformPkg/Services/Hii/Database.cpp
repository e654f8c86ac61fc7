/*
 * Keeps the registered package lists and answers the database protocol's calls on them. A handle
 * given to callers is the address of a PackageListRecord, and it counts as valid only while
 * FindList finds it in Hii->Lists. Incoming lists are parsed and checked before the database
 * changes, so a failed call leaves the stored lists as they were. Notification functions run in
 * the middle of these calls and may call back into the database, which is why the order of change,
 * notification and release matters in each method.
 */
#include "Database.h"

#include "Notify.h"
#include "PackageStore.h"

namespace Hii {
namespace {

EFI_STATUS CheckPackages(const PoolArray<Package> &Packages) {
  for (const Package &Item : Packages) {
    if (Item.Type == EFI_HII_PACKAGE_KEYBOARD_LAYOUT && !KeyboardPackageValid(Item.Raw.Bytes, Item.Raw.Size)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  return EFI_SUCCESS;
}

// If the check fails, the parsed packages are freed here, so UpdatePackageList can return at once
// without a cleanup of its own.
EFI_STATUS ReadPackages(HiiInstance &Hii, const EFI_HII_PACKAGE_LIST_HEADER *List, PoolArray<Package> &Packages) {
  EFI_STATUS Status = ParsePackages(Hii.Memory, List, Packages);
  if (!EFI_ERROR(Status)) {
    Status = CheckPackages(Packages);
    if (EFI_ERROR(Status)) {
      FreePackages(Hii.Memory, Packages);
    }
  }
  return Status;
}

// A null PackageGuid matches on type alone, and PackageGuidOf is then not called.
bool ListHasPackage(const PackageListRecord &List, UINT8 PackageType, const EFI_GUID *PackageGuid) {
  for (const Package &Item : List.Packages) {
    if (Item.Type == PackageType && (PackageGuid == nullptr || GuidEquals(PackageGuidOf(Item), PackageGuid))) {
      return true;
    }
  }
  return false;
}

// The record must already be out of Hii.Lists, or the list array itself about to be released,
// since its address is dead afterwards.
VOID FreeList(HiiInstance &Hii, PackageListRecord *List) {
  FreePackages(Hii.Memory, List->Packages);
  Hii.Memory.Free(List);
}

}  // namespace

// Compares addresses only and never reads through Handle, so a stale or foreign handle can be
// looked up. A null handle finds nothing.
PackageListRecord *FindList(HiiInstance &Hii, EFI_HII_HANDLE Handle) {
  for (PackageListRecord *List : Hii.Lists) {
    if (List == Handle) {
      return List;
    }
  }
  return nullptr;
}

EFI_STATUS EFIAPI NewPackageList(IN CONST EFI_HII_DATABASE_PROTOCOL *This,
                                 IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList, IN EFI_HANDLE DriverHandle,
                                 OUT EFI_HII_HANDLE *Handle) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || PackageList == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The same driver may register several lists and several drivers may share a GUID; only the pair
  // must be unique.
  for (const PackageListRecord *Existing : Hii->Lists) {
    if (Existing->DriverHandle == DriverHandle && GuidEquals(&Existing->Guid, &PackageList->PackageListGuid)) {
      return EFI_INVALID_PARAMETER;
    }
  }
  // No constructor runs on this memory, so each member, Packages included, has to be valid as all
  // zero bytes.
  PackageListRecord *List = static_cast<PackageListRecord *>(Hii->Memory.AllocateZero(sizeof(PackageListRecord)));
  if (List == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  List->Guid = PackageList->PackageListGuid;
  List->DriverHandle = DriverHandle;
  EFI_STATUS Status = ReadPackages(*Hii, PackageList, List->Packages);
  // A device path package supplied by the caller takes precedence; one is made from DriverHandle
  // only when there is none.
  if (!EFI_ERROR(Status) && !ListHasPackage(*List, EFI_HII_PACKAGE_DEVICE_PATH, nullptr)) {
    Status = AddDevicePathPackage(Hii->Memory, DriverHandle, List->Packages);
  }
  // Entering the list into the database is the last step that can fail, so the error path frees a
  // record that nobody else can find.
  if (!EFI_ERROR(Status) && !Hii->Lists.Append(Hii->Memory, List)) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(Status)) {
    FreeList(*Hii, List);
    return Status;
  }
  *Handle = List;
  // Runs after the list is entered and *Handle is set, so a notified function can already use the
  // new handle.
  NotifyListPackages(*Hii, List, 0, EFI_HII_DATABASE_NOTIFY_NEW_PACK);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RemovePackageList(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE Handle) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, Handle);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Functions are told while the list is still in the database and its packages are intact.
  NotifyListPackages(*Hii, List, 0, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  if (FindList(*Hii, Handle) == nullptr) {
    return EFI_SUCCESS;  // a notified function removed it already
  }
  // The index is looked up only now, because a notified function may have added or removed other
  // lists.
  for (UINTN Index = 0; Index < Hii->Lists.Count(); ++Index) {
    if (Hii->Lists[Index] == List) {
      Hii->Lists.RemoveAt(Hii->Memory, Index);
      break;
    }
  }
  FreeList(*Hii, List);
  return EFI_SUCCESS;
}

// Packages of each kind the new list holds replace the old packages of that kind; others stay.
EFI_STATUS EFIAPI UpdatePackageList(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE Handle,
                                    IN CONST EFI_HII_PACKAGE_LIST_HEADER *PackageList) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || PackageList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PackageListRecord *List = FindList(*Hii, Handle);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Incoming, Kept and Removed are working arrays, and List->Packages stays untouched until all of
  // them have been filled. An old package goes to Removed if it is of the same kind as any
  // incoming one, otherwise to Kept.
  PoolArray<Package> Incoming;
  EFI_STATUS Status = ReadPackages(*Hii, PackageList, Incoming);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  PoolArray<Package> Kept;
  PoolArray<Package> Removed;
  bool Fits = true;
  for (const Package &Old : List->Packages) {
    bool Replaced = false;
    for (const Package &New : Incoming) {
      Replaced = Replaced || SamePackageKind(Old, New);
    }
    // After the first failed append Fits stays false and the remaining appends are skipped.
    Fits = Fits && (Replaced ? Removed.Append(Hii->Memory, Old) : Kept.Append(Hii->Memory, Old));
  }
  for (const Package &New : Incoming) {
    Fits = Fits && Kept.Append(Hii->Memory, New);
  }
  if (!Fits) {
    // The old packages still belong to List, so these two give up only their arrays, while the
    // incoming packages are freed with their contents.
    Kept.Release(Hii->Memory);
    Removed.Release(Hii->Memory);
    FreePackages(Hii->Memory, Incoming);
    return EFI_OUT_OF_RESOURCES;
  }
  // The change can no longer fail. Functions are told once the list is whole again.
  const UINTN AddedFrom = Kept.Count() - Incoming.Count();
  // Only the old array is released: its packages now live on in Kept or Removed. List->Packages
  // takes over Kept's array, so Kept must not be released.
  List->Packages.Release(Hii->Memory);
  List->Packages = Kept;
  Incoming.Release(Hii->Memory);
  for (const Package &Old : Removed) {
    NotifyPackage(*Hii, Old, Handle, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK);
  }
  // Removed packages keep their contents until each has been announced.
  FreePackages(Hii->Memory, Removed);
  // New packages were appended last, so they start at AddedFrom. With strings and forms stored and
  // new forms coming in, Kept holds strings, then forms: 2 - 1 = 1, and only the forms are
  // announced as added.
  NotifyListPackages(*Hii, Handle, AddedFrom, EFI_HII_DATABASE_NOTIFY_ADD_PACK);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ListPackageLists(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN UINT8 PackageType,
                                   IN CONST EFI_GUID *PackageGuid, IN OUT UINTN *HandleBufferLength,
                                   OUT EFI_HII_HANDLE *Handle) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || HandleBufferLength == nullptr || (*HandleBufferLength > 0 && Handle == nullptr) ||
      (PackageType == EFI_HII_PACKAGE_TYPE_GUID) != (PackageGuid != nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Count = 0;
  const UINTN Room = *HandleBufferLength / sizeof(EFI_HII_HANDLE);
  // Counting goes on after the buffer is full, to learn the size needed. With three matches,
  // 8-byte handles and a 16-byte buffer, two handles are written, the length becomes 24 and
  // EFI_BUFFER_TOO_SMALL is returned.
  for (PackageListRecord *List : Hii->Lists) {
    if (PackageType == EFI_HII_PACKAGE_TYPE_ALL || ListHasPackage(*List, PackageType, PackageGuid)) {
      if (Count < Room) {
        Handle[Count] = List;
      }
      ++Count;
    }
  }
  if (Count == 0) {
    return EFI_NOT_FOUND;
  }
  const UINTN Needed = Count * sizeof(EFI_HII_HANDLE);
  const bool Fits = Needed <= *HandleBufferLength;
  *HandleBufferLength = Needed;
  return Fits ? EFI_SUCCESS : EFI_BUFFER_TOO_SMALL;
}

EFI_STATUS EFIAPI ExportPackageLists(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE Handle,
                                     IN OUT UINTN *BufferSize, OUT EFI_HII_PACKAGE_LIST_HEADER *Buffer) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Handle != nullptr && FindList(*Hii, Handle) == nullptr) {
    return EFI_NOT_FOUND;
  }
  // A writer without a buffer only counts. Both passes must select the same lists, or the second
  // could write more than was measured.
  HiiBuild::ByteWriter Counter;
  for (const PackageListRecord *List : Hii->Lists) {
    if (Handle == nullptr || List == Handle) {
      WriteList(*List, Counter);
    }
  }
  if (Counter.Size() > *BufferSize) {
    *BufferSize = Counter.Size();
    return EFI_BUFFER_TOO_SMALL;
  }
  HiiBuild::ByteWriter Writer(reinterpret_cast<UINT8 *>(Buffer));
  for (PackageListRecord *List : Hii->Lists) {
    if (Handle == nullptr || List == Handle) {
      WriteList(*List, Writer);
    }
  }
  *BufferSize = Counter.Size();
  // Walks by index and reads the count again each time, since a notified function may change
  // Hii->Lists. A call that only asks for the size returns earlier and notifies nobody.
  for (UINTN Index = 0; Index < Hii->Lists.Count(); ++Index) {
    if (Handle == nullptr || Hii->Lists[Index] == Handle) {
      NotifyListPackages(*Hii, Hii->Lists[Index], 0, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetPackageListHandle(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HII_HANDLE PackageListHandle,
                                       OUT EFI_HANDLE *DriverHandle) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || DriverHandle == nullptr || PackageListHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const PackageListRecord *List = FindList(*Hii, PackageListHandle);
  if (List == nullptr) {
    return EFI_NOT_FOUND;
  }
  *DriverHandle = List->DriverHandle;
  return EFI_SUCCESS;
}

// Notifies nobody. Between the loop and the release the array holds dead addresses, so nothing may
// search it in that interval.
VOID FreeAllLists(HiiInstance &Hii) {
  for (PackageListRecord *List : Hii.Lists) {
    FreeList(Hii, List);
  }
  Hii.Lists.Release(Hii.Memory);
}

}  // namespace Hii
