#include <Library/ShellLevel2CommandsLib.h>

#include <Library/HiiLib.h>

#include "Level2Commands.h"

constinit EFI_HII_HANDLE gShellLevel2HiiHandle = nullptr;

namespace {

constexpr UINT32 kLevel = 2;

CONST CHAR16 *EFIAPI Level2ManFileName() { return u"ShellCommands"; }

}  // namespace

// The other file and environment commands, and their default aliases, register here as their handlers land.
EFI_STATUS EFIAPI ShellLevel2CommandsLibConstructor(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *) {
  gShellLevel2HiiHandle = Level2PublishStrings(ImageHandle);
  if (gShellLevel2HiiHandle == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  ShellCommandRegister(u"set", ShellCommandRunSet, Level2ManFileName, kLevel, u"", FALSE, gShellLevel2HiiHandle,
                       STR_GET_HELP_SET);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShellLevel2CommandsLibDestructor(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  if (gShellLevel2HiiHandle != nullptr) {
    HiiUnpublishPackageList(gShellLevel2HiiHandle);
    gShellLevel2HiiHandle = nullptr;
  }
  return EFI_SUCCESS;
}
