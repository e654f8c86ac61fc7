// The whole configuration: every buffer storage of every form set in the HII database, asked of the
// driver that published it. The database is read through its public members only, so that this works
// over the firmware's database as over ours; what it exports is walked within the sizes it gives.
#include <Protocol/HiiConfigAccess.h>

#include "ConfigRouting.h"
#include "ConfigText.h"

namespace Hii {
namespace {

// A device path from a driver's handle is read up to its end node, within this bound.
constexpr UINTN kDevicePathLimit = 0x10000;

struct StorageOwner {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access;
  const UINT8 *Path;
  UINTN PathSize;
};

// The driver handle behind a package list, when it carries both a device path and configuration access.
bool FindOwner(const RoutingInstance &Routing, EFI_HII_HANDLE List, StorageOwner &Owner) {
  EFI_BOOT_SERVICES *Bs = Routing.Memory.BootServices();
  EFI_HANDLE Driver = nullptr;
  VOID *Path = nullptr;
  if (EFI_ERROR(Routing.Database->GetPackageListHandle(Routing.Database, List, &Driver)) || Driver == nullptr ||
      EFI_ERROR(Bs->HandleProtocol(Driver, &gEfiDevicePathProtocolGuid, &Path)) || Path == nullptr ||
      EFI_ERROR(
          Bs->HandleProtocol(Driver, &gEfiHiiConfigAccessProtocolGuid, reinterpret_cast<VOID **>(&Owner.Access))) ||
      Owner.Access == nullptr) {
    return false;
  }
  Owner.Path = static_cast<const UINT8 *>(Path);
  Owner.PathSize = DevicePathSizeWithin(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path), kDevicePathLimit);
  return Owner.PathSize != 0;
}

// The ASCII name at Name, when its NUL lies before End.
const CHAR8 *NameWithin(const UINT8 *Name, const UINT8 *End) {
  for (const UINT8 *Cursor = Name; Cursor < End; ++Cursor) {
    if (*Cursor == 0) {
      return reinterpret_cast<const CHAR8 *>(Name);
    }
  }
  return nullptr;
}

// Asks the driver for the whole of one buffer storage and adds its answer to Results.
VOID ExportStorage(const RoutingInstance &Routing, const StorageOwner &Owner, const UINT8 *Guid, const CHAR8 *Name,
                   TextBuilder &Results) {
  TextBuilder Request(Routing.Memory);
  Request.Append(u"GUID=");
  Request.AppendHexBytes(Guid, sizeof(EFI_GUID));
  Request.Append(u"&NAME=");
  Request.AppendHexName(Name);
  Request.Append(u"&PATH=");
  Request.AppendHexBytes(Owner.Path, Owner.PathSize);
  CHAR16 *Text = Request.Take();
  if (Text == nullptr) {
    return;
  }
  CHAR16 *Progress = nullptr;
  CHAR16 *Answer = nullptr;
  if (!EFI_ERROR(Owner.Access->ExtractConfig(Owner.Access, Text, &Progress, &Answer)) && Answer != nullptr) {
    Results.AppendSection(Answer);
  }
  Routing.Memory.Free(Answer);
  Routing.Memory.Free(Text);
}

// The buffer storages of one form package: the fixed part of each (with the GUID at its place), then
// the ASCII name.
VOID ExportForms(const RoutingInstance &Routing, const StorageOwner &Owner, const UINT8 *Package, UINTN Size,
                 TextBuilder &Results) {
  const UINT8 *End = Package + Size;
  for (const UINT8 *Op = Package + sizeof(EFI_HII_PACKAGE_HEADER); End - Op >= 2;) {
    const UINTN Length = Op[1] & 0x7F;
    if (Length < 2 || Length > UINTN(End - Op)) {
      return;
    }
    const UINTN Fixed = Op[0] == EFI_IFR_VARSTORE_OP       ? sizeof(EFI_IFR_VARSTORE)
                        : Op[0] == EFI_IFR_VARSTORE_EFI_OP ? sizeof(EFI_IFR_VARSTORE_EFI)
                                                           : 0;
    const UINTN GuidAt =
        Op[0] == EFI_IFR_VARSTORE_OP ? OFFSET_OF(EFI_IFR_VARSTORE, Guid) : OFFSET_OF(EFI_IFR_VARSTORE_EFI, Guid);
    const CHAR8 *Name = Fixed != 0 && Length > Fixed ? NameWithin(Op + Fixed, Op + Length) : nullptr;
    if (Name != nullptr) {
      ExportStorage(Routing, Owner, Op + GuidAt, Name, Results);
    }
    Op += Length;
  }
}

// The form packages of an exported list, each within the list and the list within the exported bytes.
VOID ExportList(const RoutingInstance &Routing, const StorageOwner &Owner, const UINT8 *List, UINTN Size,
                TextBuilder &Results) {
  if (Size < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
    return;
  }
  const UINT32 Declared = reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(List)->PackageLength;
  const UINTN End = Declared < Size ? Declared : Size;
  for (UINTN At = sizeof(EFI_HII_PACKAGE_LIST_HEADER); End > At && End - At >= sizeof(EFI_HII_PACKAGE_HEADER);) {
    const UINT8 *Package = List + At;
    const UINTN Length = UINTN(Package[0]) | (UINTN(Package[1]) << 8) | (UINTN(Package[2]) << 16);
    const UINT8 Type = Package[3];
    if (Type == EFI_HII_PACKAGE_END || Length < sizeof(EFI_HII_PACKAGE_HEADER) || Length > End - At) {
      return;
    }
    if (Type == EFI_HII_PACKAGE_FORMS) {
      ExportForms(Routing, Owner, Package, Length, Results);
    }
    At += Length;
  }
}

// One package list of the database, exported into pool memory.
EFI_STATUS ExportHandle(const RoutingInstance &Routing, EFI_HII_HANDLE Handle, TextBuilder &Results) {
  StorageOwner Owner;
  if (!FindOwner(Routing, Handle, Owner)) {
    return EFI_SUCCESS;  // nobody answers for its storages
  }
  EFI_HII_DATABASE_PROTOCOL *Database = Routing.Database;
  UINTN Size = 0;
  EFI_STATUS Status = Database->ExportPackageLists(Database, Handle, &Size, nullptr);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;  // removed since it was listed
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  auto *List = static_cast<EFI_HII_PACKAGE_LIST_HEADER *>(Routing.Memory.Allocate(Size));
  if (List == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = Database->ExportPackageLists(Database, Handle, &Size, List);
  if (!EFI_ERROR(Status)) {
    ExportList(Routing, Owner, reinterpret_cast<const UINT8 *>(List), Size, Results);
  }
  Routing.Memory.Free(List);
  return Status;
}

// The handles of every package list; forms are looked for in the exported lists, so the database need
// not filter by package type.
EFI_STATUS ListHandles(const RoutingInstance &Routing, EFI_HII_HANDLE **Handles, UINTN *Count) {
  EFI_HII_DATABASE_PROTOCOL *Database = Routing.Database;
  *Handles = nullptr;
  *Count = 0;
  UINTN Size = 0;
  EFI_STATUS Status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, nullptr);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return EFI_ERROR(Status) ? Status : EFI_DEVICE_ERROR;
  }
  *Handles = static_cast<EFI_HII_HANDLE *>(Routing.Memory.Allocate(Size));
  if (*Handles == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, *Handles);
  if (EFI_ERROR(Status)) {
    Routing.Memory.Free(*Handles);
    *Handles = nullptr;
    return Status;
  }
  *Count = Size / sizeof(EFI_HII_HANDLE);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI ExportConfig(IN CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, OUT EFI_STRING *Results) {
  RoutingInstance *Routing = FromConfigRouting(This);
  if (Routing == nullptr || Results == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Results = nullptr;
  EFI_HII_HANDLE *Handles;
  UINTN Count;
  EFI_STATUS Status = ListHandles(*Routing, &Handles, &Count);
  TextBuilder Joined(Routing->Memory);
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < Count; ++Index) {
    Status = ExportHandle(*Routing, Handles[Index], Joined);
  }
  Routing->Memory.Free(Handles);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Joined.Failed()) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Joined.Length() == 0) {
    return EFI_NOT_FOUND;
  }
  *Results = Joined.Take();
  return *Results != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

}  // namespace Hii
