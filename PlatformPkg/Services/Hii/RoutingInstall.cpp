// Configuration routing on its own, over an HII database protocol that the machine already has.
#include <HiiServices.h>

#include "ConfigRouting.h"
#include "Owner.h"

namespace Hii {

// Fills a RoutingInstance in place, so it serves both the one embedded in HiiInstance and the
// separate one allocated below. Database is kept as a pointer and must outlive the routing.
VOID RoutingInitialize(RoutingInstance &Routing, const Pool &Memory, EFI_HII_DATABASE_PROTOCOL *Database) {
  Routing.Signature = kRoutingInstanceSignature;
  Routing.Protocol = {ExtractConfig, ExportConfig, RouteConfig, BlockToConfig, ConfigToBlock, GetAltConfig};
  Routing.Memory = Memory;
  Routing.Database = Database;
}

// RoutingInstance has its own signature and offset, so this works the same whether or not an
// HiiInstance surrounds it.
RoutingInstance *FromConfigRouting(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This) {
  return Owner<RoutingInstance>(This, OFFSET_OF(RoutingInstance, Protocol), kRoutingInstanceSignature);
}

}  // namespace Hii

EFI_STATUS HiiConfigRoutingInstall(IN EFI_SYSTEM_TABLE *SystemTable, IN EFI_HII_DATABASE_PROTOCOL *Database,
                                   IN OUT EFI_HANDLE *Handle) {
  using namespace Hii;
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || Database == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const Pool Memory(SystemTable->BootServices);
  auto *Routing = static_cast<RoutingInstance *>(Memory.AllocateZero(sizeof(RoutingInstance)));
  if (Routing == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  RoutingInitialize(*Routing, Memory, Database);
  // The caller's handle goes in as it stands: a null one is replaced by a new handle, while an
  // existing one gains the protocol. HiiServicesInstall, by contrast, clears it first.
  const EFI_STATUS Status = SystemTable->BootServices->InstallMultipleProtocolInterfaces(
      Handle, &gEfiHiiConfigRoutingProtocolGuid, &Routing->Protocol, nullptr);
  if (EFI_ERROR(Status)) {
    Memory.Free(Routing);
  }
  return Status;
}
