// The form browser and its extension on one new handle.
#include <FormBrowserService.h>

#include "Browser.h"
#include "Storage.h"

namespace Browser {
constinit BrowserState *gState = nullptr;
}

EFI_STATUS FormBrowserInstall(IN EFI_SYSTEM_TABLE *SystemTable, OUT EFI_HANDLE *Handle) {
  using namespace Browser;
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr || Handle == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  gBrowserBs = SystemTable->BootServices;
  gBrowserRt = SystemTable->RuntimeServices;
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBrowserBs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, &Interface))) {
    return EFI_NOT_READY;
  }
  gHii.Database = static_cast<EFI_HII_DATABASE_PROTOCOL *>(Interface);
  if (!EFI_ERROR(gBrowserBs->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr, &Interface))) {
    gHii.String = static_cast<EFI_HII_STRING_PROTOCOL *>(Interface);
  }
  if (!EFI_ERROR(gBrowserBs->LocateProtocol(&gEfiHiiConfigRoutingProtocolGuid, nullptr, &Interface))) {
    gHii.Routing = static_cast<EFI_HII_CONFIG_ROUTING_PROTOCOL *>(Interface);
  }
  BrowserState *State = static_cast<BrowserState *>(AllocateZero(sizeof(BrowserState)));
  if (State == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  State->Browser2 = {SendForm, BrowserCallback};
  InitializeExtension(&State->Extension);
  State->Scope = FormSetLevel;
  *Handle = nullptr;
  const EFI_STATUS Status =
      gBrowserBs->InstallMultipleProtocolInterfaces(Handle, &gEfiFormBrowser2ProtocolGuid, &State->Browser2,
                                                    &gFormBrowserExtensionProtocolGuid, &State->Extension, nullptr);
  if (EFI_ERROR(Status)) {
    Free(State);
    return Status;
  }
  // The extension's members take no This: they answer for the browser installed last (a host firmware that
  // boots again installs a new one on its new machine).
  gState = State;
  return EFI_SUCCESS;
}
