// One HII database per machine: its three protocols on one new handle.
#include <HiiServices.h>

#include "ConfigRouting.h"
#include "Database.h"
#include "Notify.h"
#include "StringProtocol.h"

namespace Hii {
namespace {

template <typename Protocol>
HiiInstance *Owner(const Protocol *This, UINTN Offset) {
  if (This == nullptr) {
    return nullptr;
  }
  HiiInstance *Hii = reinterpret_cast<HiiInstance *>(reinterpret_cast<UINTN>(This) - Offset);
  return Hii->Signature == kHiiInstanceSignature ? Hii : nullptr;
}

}  // namespace

HiiInstance *FromDatabase(const EFI_HII_DATABASE_PROTOCOL *This) {
  return Owner(This, OFFSET_OF(HiiInstance, Database));
}
HiiInstance *FromString(const EFI_HII_STRING_PROTOCOL *This) { return Owner(This, OFFSET_OF(HiiInstance, String)); }
HiiInstance *FromConfigRouting(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This) {
  return Owner(This, OFFSET_OF(HiiInstance, ConfigRouting));
}

}  // namespace Hii

EFI_STATUS HiiServicesInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle) {
  using namespace Hii;
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Pool Memory(SystemTable->BootServices);
  HiiInstance *Instance = static_cast<HiiInstance *>(Memory.AllocateZero(sizeof(HiiInstance)));
  if (Instance == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Instance->Signature = kHiiInstanceSignature;
  Instance->Database = {NewPackageList,        RemovePackageList,       UpdatePackageList, ListPackageLists,
                        ExportPackageLists,    RegisterPackageNotify,   UnregisterPackageNotify,
                        FindKeyboardLayouts,   GetKeyboardLayout,       SetKeyboardLayout, GetPackageListHandle};
  Instance->String = {NewString, GetString, SetString, GetLanguages, GetSecondaryLanguages};
  Instance->ConfigRouting = {ExtractConfig, ExportConfig, RouteConfig, BlockToConfig, ConfigToBlock, GetAltConfig};
  Instance->Memory = Memory;
  Instance->RuntimeServices = SystemTable->RuntimeServices;
  *Handle = nullptr;
  const EFI_STATUS Status = SystemTable->BootServices->InstallMultipleProtocolInterfaces(
      Handle, &gEfiHiiDatabaseProtocolGuid, &Instance->Database, &gEfiHiiStringProtocolGuid, &Instance->String,
      &gEfiHiiConfigRoutingProtocolGuid, &Instance->ConfigRouting, nullptr);
  if (EFI_ERROR(Status)) {
    Memory.Free(Instance);
  }
  return Status;
}
