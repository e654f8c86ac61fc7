/*
 * Lists the options of the order list by reading each one's variable, checking its layout and
 * printing its description, path text and whether it has optional data. BcfgDump walks the list
 * and hands DumpOption a position, which is turned into a variable name. A bad option does not
 * stop the walk; it turns the final status into a failure.
 */
#include <Internal/ShellPool.h>
#include <Library/DevicePathTextLib.h>
#include <Library/UefiLib.h>

#include "BcfgCommand.h"

namespace {

// One option; FALSE when it could not be read or does not hold a whole load option.
BOOLEAN DumpOption(IN CONST BCFG_REQUEST *Request, IN UINTN Entry) {
  CHAR16 Name[BCFG_NAME_CHARS];
  BcfgOptionName(Request->Target, Request->Order[Entry], Name);
  VOID *Data = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(ReadVariableToPool(Name, &gEfiGlobalVariableGuid, &Data, &Size)) || Data == nullptr) {
    BcfgPrint(STR_BCFG_READ_FAIL, Name);
    return FALSE;
  }
  ShellPoolGuard DataGuard{Data};
  BCFG_LOAD_OPTION_VIEW Option;
  // The smallest option is 4 bytes of attributes, 2 of path length and the 2-byte NUL of an empty
  // description.
  if (Size < 8 || EFI_ERROR(BcfgParseLoadOption(Data, Size, &Option))) {
    BcfgPrint(STR_BCFG_VAR_CORRUPT, Name);
    return FALSE;
  }
  CHAR16 *PathText = Option.FilePath != nullptr ? FormatDevicePathText(Option.FilePath, TRUE, FALSE) : nullptr;
  ShellPoolGuard TextGuard{PathText};
  const BOOLEAN HasOptionalData = Option.OptionalDataSize != 0;
  // Option points into Data, so the guard must hold the buffer until the printing is done.
  ShellPrintHiiAt(-1, -1, nullptr, STR_BCFG_LOAD_OPTIONS, gShellBcfgHiiHandle, static_cast<UINT32>(Entry), Name,
                  Option.Description, PathText != nullptr ? PathText : u"", HasOptionalData ? u'Y' : u'N');
  if (Request->Verbose && HasOptionalData) {
    ShellPrintHexDump(2, 0, Option.OptionalDataSize, Option.OptionalData);
  }
  return TRUE;
}

}  // namespace

SHELL_STATUS BcfgDump(IN CONST BCFG_REQUEST *Request) {
  if (Request->OrderCount == 0) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_BCFG_NONE, gShellBcfgHiiHandle);
    return SHELL_SUCCESS;
  }
  BOOLEAN Failed = FALSE;
  for (UINTN Entry = 0; Entry < Request->OrderCount; Entry++) {
    // DumpOption stands first so that it still runs after an earlier failure; with the operands
    // swapped, the rest would be skipped.
    Failed = !DumpOption(Request, Entry) || Failed;
  }
  return Failed ? SHELL_INVALID_PARAMETER : SHELL_SUCCESS;
}
