// One HII database per machine: its three protocols on one new handle, routing over this database.
#include <HiiServices.h>

#include "Database.h"
#include "Notify.h"
#include "Owner.h"
#include "StringProtocol.h"

namespace Hii {

// The interface is embedded in HiiInstance, so subtracting the member's offset from This gives the
// instance. A null This or a signature mismatch yields null, which callers such as
// SetKeyboardLayout turn into EFI_INVALID_PARAMETER.
HiiInstance *FromDatabase(const EFI_HII_DATABASE_PROTOCOL *This) {
  return Owner<HiiInstance>(This, OFFSET_OF(HiiInstance, Database), kHiiInstanceSignature);
}
HiiInstance *FromString(const EFI_HII_STRING_PROTOCOL *This) {
  return Owner<HiiInstance>(This, OFFSET_OF(HiiInstance, String), kHiiInstanceSignature);
}

}  // namespace Hii

EFI_STATUS HiiServicesInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle) {
  using namespace Hii;
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Pool Memory(SystemTable->BootServices);
  // No constructor runs on this memory. The zeroes themselves make the empty state: arrays with
  // null items and zero counts, and HasCurrentLayout false.
  HiiInstance *Instance = static_cast<HiiInstance *>(Memory.AllocateZero(sizeof(HiiInstance)));
  if (Instance == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Instance->Signature = kHiiInstanceSignature;
  Instance->Database = {NewPackageList,     RemovePackageList,     UpdatePackageList,       ListPackageLists,
                        ExportPackageLists, RegisterPackageNotify, UnregisterPackageNotify, FindKeyboardLayouts,
                        GetKeyboardLayout,  SetKeyboardLayout,     GetPackageListHandle};
  Instance->String = {NewString, GetString, SetString, GetLanguages, GetSecondaryLanguages};
  Instance->Memory = Memory;
  // Routing keeps the address of the embedded Database member, so the instance must not move once
  // this is set.
  RoutingInitialize(Instance->Routing, Memory, &Instance->Database);
  Instance->RuntimeServices = SystemTable->RuntimeServices;
  *Handle = nullptr;
  // The null handle asks for a new one. The three interfaces are installed together or not at all,
  // so after a failure nothing refers to the instance and it can be freed.
  const EFI_STATUS Status = SystemTable->BootServices->InstallMultipleProtocolInterfaces(
      Handle, &gEfiHiiDatabaseProtocolGuid, &Instance->Database, &gEfiHiiStringProtocolGuid, &Instance->String,
      &gEfiHiiConfigRoutingProtocolGuid, &Instance->Routing.Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    Memory.Free(Instance);
  }
  return Status;
}
