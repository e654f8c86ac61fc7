/*
 * Keeps the registrations for package events and calls the functions that match an event. A
 * registration is a pool record whose address serves as its handle, and unregistering finds and
 * frees it by that address. For an event, the records are first searched for a taker; only then is
 * the package written out once, and each matching function is given that copy. Called functions
 * may re-enter the database, so list and registration state is fetched again after each call.
 */
#include "Notify.h"

#include "PackageStore.h"

namespace Hii {
namespace {

constexpr EFI_HII_DATABASE_NOTIFY_TYPE kAllNotifyTypes =
    EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK | EFI_HII_DATABASE_NOTIFY_EXPORT_PACK |
    EFI_HII_DATABASE_NOTIFY_ADD_PACK;

// NotifyType is a set of bits, so one record can ask for several events and matches when it shares
// a bit. The GUID counts only for GUID packages; for other types it is ignored.
bool Wants(const NotifyRecord &Record, UINT8 Type, const EFI_GUID &Guid, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  if ((Record.NotifyType & NotifyType) == 0 || Record.PackageType != Type) {
    return false;
  }
  return Type != EFI_HII_PACKAGE_TYPE_GUID || GuidEquals(&Record.PackageGuid, &Guid);
}

}  // namespace

EFI_STATUS EFIAPI RegisterPackageNotify(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN UINT8 PackageType,
                                        IN CONST EFI_GUID *PackageGuid, IN EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                        IN EFI_HII_DATABASE_NOTIFY_TYPE NotifyType, OUT EFI_HANDLE *NotifyHandle) {
  HiiInstance *Hii = FromDatabase(This);
  // Bits outside the known types are refused. The last test compares two truths, so it rejects
  // both a GUID package type without a GUID and a GUID given with another type.
  if (Hii == nullptr || PackageNotifyFn == nullptr || NotifyHandle == nullptr || NotifyType == 0 ||
      (NotifyType & ~kAllNotifyTypes) != 0 || (PackageType == EFI_HII_PACKAGE_TYPE_GUID) != (PackageGuid != nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  NotifyRecord *Record = static_cast<NotifyRecord *>(Hii->Memory.AllocateZero(sizeof(NotifyRecord)));
  if (Record == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  *Record = {PackageType, PackageGuid != nullptr ? *PackageGuid : EFI_GUID{}, PackageNotifyFn, NotifyType};
  // The array holds only the pointer. If it cannot grow, nothing else owns the record, so it is
  // freed here.
  if (!Hii->Notifications.Append(Hii->Memory, Record)) {
    Hii->Memory.Free(Record);
    return EFI_OUT_OF_RESOURCES;
  }
  *NotifyHandle = Record;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnregisterPackageNotify(IN CONST EFI_HII_DATABASE_PROTOCOL *This, IN EFI_HANDLE NotificationHandle) {
  HiiInstance *Hii = FromDatabase(This);
  if (Hii == nullptr || NotificationHandle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < Hii->Notifications.Count(); ++Index) {
    // The handle is only compared with known addresses, so one that matches no record is never
    // dereferenced.
    if (Hii->Notifications[Index] == NotificationHandle) {
      Hii->Memory.Free(Hii->Notifications[Index]);
      Hii->Notifications.RemoveAt(Hii->Memory, Index);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

VOID NotifyPackage(HiiInstance &Hii, const Package &Item, EFI_HII_HANDLE Handle,
                   EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  // A function may change the database, this package included: everything it needs is copied first,
  // and the registrations are walked by index, each checked afresh.
  const UINT8 Type = Item.Type;
  const EFI_GUID Guid = Type == EFI_HII_PACKAGE_TYPE_GUID ? *PackageGuidOf(Item) : EFI_GUID{};
  // Looking for a taker first saves the allocation and the copying when nobody is registered for
  // this event.
  bool Wanted = false;
  for (const NotifyRecord *Record : Hii.Notifications) {
    Wanted = Wanted || Wants(*Record, Type, Guid, NotifyType);
  }
  if (!Wanted) {
    return;
  }
  // A writer without a buffer only counts, so the first pass gives the size and the second fills
  // the buffer.
  HiiBuild::ByteWriter Counter;
  WritePackage(Item, Counter);
  UINT8 *Bytes = static_cast<UINT8 *>(Hii.Memory.Allocate(Counter.Size()));
  if (Bytes == nullptr) {
    return;  // notifications have no way to report a failure
  }
  HiiBuild::ByteWriter Writer(Bytes);
  WritePackage(Item, Writer);
  for (UINTN Index = 0; Index < Hii.Notifications.Count(); ++Index) {
    // The record is copied because the function may unregister itself, which frees the original
    // during the call.
    const NotifyRecord Record = *Hii.Notifications[Index];
    if (Wants(Record, Type, Guid, NotifyType)) {
      Record.Function(Type, Type == EFI_HII_PACKAGE_TYPE_GUID ? &Guid : nullptr,
                      reinterpret_cast<const EFI_HII_PACKAGE_HEADER *>(Bytes), Handle, NotifyType);
    }
  }
  // The copy ends here, so a function that wants to keep the package must make its own.
  Hii.Memory.Free(Bytes);
}

VOID NotifyListPackages(HiiInstance &Hii, EFI_HII_HANDLE Handle, UINTN From, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  for (UINTN Index = From;; ++Index) {
    // The list is looked up on every turn, since a called function may have removed it or changed
    // its packages. With From at 2 and four packages, indexes 2 and 3 are announced.
    const PackageListRecord *List = FindList(Hii, Handle);
    if (List == nullptr || Index >= List->Packages.Count()) {
      return;
    }
    NotifyPackage(Hii, List->Packages[Index], Handle, NotifyType);
  }
}

VOID FreeNotifications(HiiInstance &Hii) {
  for (NotifyRecord *Record : Hii.Notifications) {
    Hii.Memory.Free(Record);
  }
  Hii.Notifications.Release(Hii.Memory);
}

}  // namespace Hii
