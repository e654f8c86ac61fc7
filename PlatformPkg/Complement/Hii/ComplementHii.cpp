// Deciding by test whether the firmware's HII database serves our images, and installing what is missing.
#include "ComplementHii.h"

#include <HiiServices.h>
#include <Library/HiiPackageBuilder.h>
#include <Protocol/HiiConfigRouting.h>
#include <Protocol/HiiString.h>

namespace {

constexpr EFI_GUID kProbeGuid = {0x6b0e3a95, 0x2d71, 0x4f8c, {0xb4, 0x5a, 0x19, 0xe2, 0x7c, 0x03, 0xd6, 0x8e}};
// An empty form set: the probe needs a form package to publish, not anything to show.
constexpr void EmitProbeForms(HiiBuild::FormWriter &W) {
  W.FormSet(kProbeGuid, 0, 0);
  W.End();
}
constexpr auto kProbeForms = HiiBuild::FormPackage<EmitProbeForms>();
constexpr auto kProbeList = HiiBuild::PackageList<kProbeGuid, kProbeForms>();

// The images publish form packages and read them back (the form browser, form updates at labels, the
// routing's export): a database must take a list of forms and export it whole.
bool DatabaseServesForms(EFI_HII_DATABASE_PROTOCOL *Database) {
  // The probe list is published, measured and removed again, and the answer is true only when all
  // three work.
  EFI_HII_HANDLE Handle = nullptr;
  if (EFI_ERROR(Database->NewPackageList(
          Database, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(kProbeList.Bytes), nullptr, &Handle)) ||
      Handle == nullptr) {
    return false;
  }
  // A zero size asks for the length alone: a working export answers EFI_BUFFER_TOO_SMALL with a
  // size no smaller than the probe list's.
  UINTN Size = 0;
  const bool Exports =
      Database->ExportPackageLists(Database, Handle, &Size, nullptr) == EFI_BUFFER_TOO_SMALL && Size >= kProbeList.Size;
  // The removal stands left of && so that it runs even when the export failed; the other way round
  // the probe would stay behind and DatabaseHoldsLists could count it.
  return !EFI_ERROR(Database->RemovePackageList(Database, Handle)) && Exports;
}

// Only EFI_NOT_FOUND means empty. Any other status, errors included, is taken as lists being
// present, which keeps the database from being replaced.
bool DatabaseHoldsLists(EFI_HII_DATABASE_PROTOCOL *Database) {
  UINTN Size = 0;
  return Database->ListPackageLists(Database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &Size, nullptr) != EFI_NOT_FOUND;
}

// Takes every interface of Guid off the firmware's handles.
EFI_STATUS UninstallAll(EFI_BOOT_SERVICES *Bs, EFI_GUID *Guid) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EFI_STATUS Status = Bs->LocateHandleBuffer(ByProtocol, Guid, nullptr, &Count, &Handles);
  if (Status == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  // The first failure ends the loop and is what the caller gets; the handle buffer is freed either
  // way.
  for (UINTN Index = 0; !EFI_ERROR(Status) && Index < Count; ++Index) {
    VOID *Interface = nullptr;
    Status = Bs->HandleProtocol(Handles[Index], Guid, &Interface);
    if (!EFI_ERROR(Status)) {
      Status = Bs->UninstallProtocolInterface(Handles[Index], Guid, Interface);
    }
  }
  if (Handles != nullptr) {
    Bs->FreePool(Handles);
  }
  return Status;
}

EFI_STATUS ReplaceFirmwareHii(EFI_SYSTEM_TABLE *SystemTable) {
  EFI_BOOT_SERVICES *Bs = SystemTable->BootServices;
  // Routing and strings go before the database whose lists they share. Ours are installed only
  // after all three removals succeed, so no firmware interface of these kinds remains beside them.
  EFI_STATUS Status = UninstallAll(Bs, &gEfiHiiConfigRoutingProtocolGuid);
  if (!EFI_ERROR(Status)) {
    Status = UninstallAll(Bs, &gEfiHiiStringProtocolGuid);
  }
  if (!EFI_ERROR(Status)) {
    Status = UninstallAll(Bs, &gEfiHiiDatabaseProtocolGuid);
  }
  EFI_HANDLE Handle = nullptr;
  return EFI_ERROR(Status) ? Status : HiiServicesInstall(SystemTable, &Handle);
}

}  // namespace

EFI_STATUS ComplementHiiServices(IN EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_BOOT_SERVICES *Bs = SystemTable->BootServices;
  EFI_HII_DATABASE_PROTOCOL *Database = nullptr;
  // Without a database there may still be string or routing interfaces, so this case also goes
  // through the removal before installing.
  if (EFI_ERROR(Bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Database))) ||
      Database == nullptr) {
    return ReplaceFirmwareHii(SystemTable);
  }
  if (!DatabaseServesForms(Database)) {
    return DatabaseHoldsLists(Database) ? EFI_ACCESS_DENIED : ReplaceFirmwareHii(SystemTable);
  }
  // From here the firmware's database stays. A routing protocol that is present is accepted by its
  // presence alone, without a test like the database's.
  VOID *Routing = nullptr;
  if (!EFI_ERROR(Bs->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, &Routing))) {
    return EFI_SUCCESS;
  }
  EFI_HANDLE Handle = nullptr;
  return HiiConfigRoutingInstall(SystemTable, Database, &Handle);
}
