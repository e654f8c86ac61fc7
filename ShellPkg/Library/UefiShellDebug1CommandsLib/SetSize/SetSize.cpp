/*
 * Gives one size to a series of files, in the order they were named. SetSizeCommand checks the
 * arguments, opens or creates each file and hands it to ChangeSize, which writes the size through
 * the file's information record. The first failure ends the run, and files already changed keep
 * their new size.
 */
#include "SetSize.h"

#include <Internal/ShellPool.h>
#include <Protocol/SimpleFileSystem.h>

namespace {

constexpr SHELL_FLAG_ITEM kNoFlags[] = {{nullptr, ShellFlagPlain}};

SHELL_STATUS ChangeSize(SHELL_FILE_HANDLE Handle, CONST CHAR16 *Name, UINT64 Size) {
  EFI_FILE_INFO *Info = ShellLibGetFileInfo(Handle);
  ShellPoolGuard Guard{Info};
  if (Info == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SET_SIZE_FAIL, gDebug1PackageHandle, u"setsize", Name);
    return SHELL_INVALID_PARAMETER;
  }
  // The record is read first and only this field is replaced, so SetFileInfo gets the file's other
  // attributes back as they were.
  Info->FileSize = Size;
  const EFI_STATUS Status = gShellProtocolInstance->SetFileInfo(Handle, Info);
  // Tested before the general error check, which would otherwise report a full volume as an
  // invalid parameter.
  if (Status == EFI_VOLUME_FULL) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SET_SIZE_FULL, gDebug1PackageHandle, u"setsize");
    return SHELL_VOLUME_FULL;
  }
  if (EFI_ERROR(Status)) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_SET_SIZE_FAIL, gDebug1PackageHandle, u"setsize", Name);
    return SHELL_INVALID_PARAMETER;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_SET_SIZE_DONE, gDebug1PackageHandle, Name);
  return SHELL_SUCCESS;
}

}  // namespace

SHELL_STATUS EFIAPI SetSizeCommand(IN EFI_HANDLE, IN EFI_SYSTEM_TABLE *) {
  return Debug1WithArguments(u"setsize", kNoFlags, TRUE, [](SHELL_ARG_PACKAGE *Package) {
    const UINTN Count = ShellArgsCountPositional(Package);
    if (Count < 3) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_TOO_FEW, gDebug1PackageHandle, u"setsize");
      return SHELL_INVALID_PARAMETER;
    }
    CONST CHAR16 *SizeText = ShellArgsGetPositional(Package, 1);
    if (!ShellIsValidNumber(SizeText, FALSE) && !ShellIsValidNumber(SizeText, TRUE)) {
      ShellPrintHiiAt(-1, -1, nullptr, STR_SIZE_NOT_SPEC, gDebug1PackageHandle, u"setsize");
      return SHELL_INVALID_PARAMETER;
    }
    const UINT64 Size = ShellTextToUintn(SizeText);
    SHELL_STATUS Status = SHELL_SUCCESS;
    // Position 0 is the command and 1 the size, so files start at 2. The status test stops the
    // loop after a failed change.
    for (UINTN Index = 2; Index < Count && Status == SHELL_SUCCESS; Index++) {
      CONST CHAR16 *Name = ShellArgsGetPositional(Package, Index);
      SHELL_FILE_HANDLE Handle = nullptr;
      // Creation is tried only after a plain open has failed, so an existing file is normally
      // opened as it is.
      if (EFI_ERROR(ShellLibOpenFileByName(Name, &Handle, EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE, 0)) &&
          EFI_ERROR(ShellLibOpenFileByName(Name, &Handle,
                                           EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0))) {
        // Index 2 is the first file, which gets a different message from later ones.
        if (Index == 2) {
          ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_NOT_SPEC, gDebug1PackageHandle, u"setsize");
        } else {
          ShellPrintHiiAt(-1, -1, nullptr, STR_GEN_FILE_OPEN_FAIL, gDebug1PackageHandle, u"setsize", Name);
        }
        return SHELL_INVALID_PARAMETER;
      }
      Status = ChangeSize(Handle, Name, Size);
      // Runs before the loop tests Status, so the file is closed after a failed change too.
      ShellLibCloseFile(&Handle);
    }
    return Status;
  });
}
