/*
 * Publishes a command library's strings, then registers its commands and aliases. The strings come
 * first because each registration stores the resulting HII handle.
 */
#include <Library/HiiLib.h>
#include <Library/ShellCommandLib.h>

EFI_STATUS EFIAPI ShellCommandLibraryStart(IN EFI_HANDLE ImageHandle, IN CONST SHELL_COMMAND_LIBRARY *Library,
                                           OUT EFI_HII_HANDLE *HiiHandle) {
  *HiiHandle = HiiPublishPackageList(Library->PackageListGuid, ImageHandle, Library->StringPackages,
                                     static_cast<const UINT8 *>(nullptr));
  if (*HiiHandle == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  // The result of a registration is not checked: a name already registered, or a level above the
  // supported one, is skipped and the rest still go in.
  for (CONST SHELL_LIBRARY_COMMAND *Command = Library->Commands; Command->Name != nullptr; Command++) {
    ShellCommandRegister(Command->Name, Command->Handler, Library->GetManFileName, Command->Level, Library->ProfileName,
                         Command->CanAffectLastError, *HiiHandle, Command->HelpStringId);
  }
  // Aliases may be NULL, as bcfg passes it; Commands must be a table ended by a NULL name.
  for (CONST SHELL_LIBRARY_ALIAS *Alias = Library->Aliases; Alias != nullptr && Alias->Alias != nullptr; Alias++) {
    ShellCommandAddInitialAlias(Alias->Command, Alias->Alias);
  }
  return EFI_SUCCESS;
}

VOID EFIAPI ShellCommandLibraryStop(IN OUT EFI_HII_HANDLE *HiiHandle) {
  if (*HiiHandle != nullptr) {
    HiiUnpublishPackageList(*HiiHandle);
    *HiiHandle = nullptr;
  }
}
