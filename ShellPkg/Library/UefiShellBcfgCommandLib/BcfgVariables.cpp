/*
 * Builds the names of the boot and driver variables and writes them under the global variable
 * GUID. BcfgWriteOrder goes through BcfgSetVariable, where a size of zero deletes the variable.
 */
#include <Library/PrintLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>

#include "BcfgCommand.h"

// Option 16 of the boot target becomes Boot0010. Taking the array by reference makes sizeof give
// its full size in bytes.
VOID BcfgOptionName(IN BCFG_TARGET Target, IN UINT16 OptionNumber, OUT CHAR16 (&Name)[BCFG_NAME_CHARS]) {
  UnicodeFormat(Name, sizeof(Name), u"%s%04x", Target == BcfgTargetBoot ? u"Boot" : u"Driver", OptionNumber);
}

CONST CHAR16 *BcfgOrderName(IN BCFG_TARGET Target) {
  return Target == BcfgTargetBoot ? u"BootOrder" : u"DriverOrder";
}

EFI_STATUS BcfgSetVariable(IN CONST CHAR16 *Name, IN UINTN Size, IN CONST VOID *Data) {
  return gRT->SetVariable(const_cast<CHAR16 *>(Name), &gEfiGlobalVariableGuid, BCFG_VARIABLE_ATTRIBUTES, Size,
                          const_cast<VOID *>(Data));
}

SHELL_STATUS BcfgWriteOrder(IN BCFG_TARGET Target, IN CONST UINT16 *Order, IN UINTN Count) {
  if (EFI_ERROR(BcfgSetVariable(BcfgOrderName(Target), Count * sizeof(UINT16), Order))) {
    BcfgPrint(STR_BCFG_WRITE_FAIL, BcfgOrderName(Target));
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}
