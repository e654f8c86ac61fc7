#include <Library/ShellLevel3CommandsLib.h>

#include <Library/HiiLib.h>

#include "Level3Commands.h"

constinit EFI_HII_HANDLE gShellLevel3HiiHandle = nullptr;

namespace {

constexpr UINT32 kLevel = 3;

CONST CHAR16 *EFIAPI Level3ManFileName() { return u"ShellCommands"; }

}  // namespace

// The other general commands register here as their handlers land.
EFI_STATUS EFIAPI ShellLevel3CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  gShellLevel3HiiHandle = Level3PublishStrings(ImageHandle);
  if (gShellLevel3HiiHandle == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  ShellCommandRegister(u"echo", ShellCommandRunEcho, Level3ManFileName, kLevel, u"", FALSE, gShellLevel3HiiHandle,
                       STR_GET_HELP_ECHO);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellLevel3CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (gShellLevel3HiiHandle != nullptr) {
    HiiUnpublishPackageList(gShellLevel3HiiHandle);
    gShellLevel3HiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}
