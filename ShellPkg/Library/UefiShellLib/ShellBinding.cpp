#include <Library/DebugLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ShellFileFunctions.h"

constinit EFI_SHELL_PROTOCOL *gShellProtocolInstance = nullptr;
constinit EFI_SHELL_PARAMETERS_PROTOCOL *gShellParametersInstance = nullptr;

namespace {

template <typename Protocol>
Protocol *OpenOnImage(EFI_HANDLE ImageHandle, EFI_GUID *Guid) {
  Protocol *Interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(ImageHandle, Guid, reinterpret_cast<VOID **>(&Interface), ImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    return nullptr;
  }
  return Interface;
}

}  // namespace

// This system's shell always installs its own protocols before any command runs, so the older shell's
// environment and interface are not looked for: without the shell protocol nothing is bound.
EFI_STATUS EFIAPI ShellLibBindProtocols(IN EFI_HANDLE ImageHandle) {
  if (gShellProtocolInstance == nullptr) {
    gShellProtocolInstance = OpenOnImage<EFI_SHELL_PROTOCOL>(ImageHandle, &gEfiShellProtocolGuid);
    if (gShellProtocolInstance == nullptr &&
        EFI_ERROR(
            gBS->LocateProtocol(&gEfiShellProtocolGuid, nullptr, reinterpret_cast<VOID **>(&gShellProtocolInstance)))) {
      gShellProtocolInstance = nullptr;
    }
  }
  if (gShellParametersInstance == nullptr) {
    gShellParametersInstance =
        OpenOnImage<EFI_SHELL_PARAMETERS_PROTOCOL>(ImageHandle, &gEfiShellParametersProtocolGuid);
  }
  ShellLibChooseFileFunctions(gShellProtocolInstance);
  return gShellProtocolInstance != nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// A pointer is kept when its close fails, so a shell protocol located on another handle stays bound.
EFI_STATUS EFIAPI ShellLibReleaseProtocols(IN EFI_HANDLE ImageHandle) {
  if (gShellProtocolInstance != nullptr &&
      !EFI_ERROR(gBS->CloseProtocol(ImageHandle, &gEfiShellProtocolGuid, ImageHandle, nullptr))) {
    gShellProtocolInstance = nullptr;
  }
  if (gShellParametersInstance != nullptr &&
      !EFI_ERROR(gBS->CloseProtocol(ImageHandle, &gEfiShellParametersProtocolGuid, ImageHandle, nullptr))) {
    gShellParametersInstance = nullptr;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellLibReinitialize() {
  const EFI_STATUS Status = ShellLibReleaseProtocols(gImageHandle);
  ASSERT(!EFI_ERROR(Status));
  return ShellLibBindProtocols(gImageHandle);
}

CONST CHAR16 *EFIAPI ShellLibGetCurDir(IN CONST CHAR16 *DeviceName OPTIONAL) {
  return gShellProtocolInstance != nullptr ? gShellProtocolInstance->GetCurDir(DeviceName) : nullptr;
}

CONST CHAR16 *EFIAPI ShellLibGetEnv(IN CONST CHAR16 *Name) {
  return gShellProtocolInstance != nullptr ? gShellProtocolInstance->GetEnv(Name) : nullptr;
}

// The test consumes the break: CheckEvent clears a signalled event.
BOOLEAN EFIAPI ShellLibCheckExecutionBreak() {
  return gShellProtocolInstance != nullptr && gShellProtocolInstance->ExecutionBreak != nullptr &&
         gBS->CheckEvent(gShellProtocolInstance->ExecutionBreak) == EFI_SUCCESS;
}
