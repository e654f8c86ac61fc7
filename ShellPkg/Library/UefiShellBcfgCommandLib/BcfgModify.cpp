// mod, modf, modp and modh: an existing option rewritten with a new description or path, all else kept.
#include <Internal/ShellPool.h>
#include <Library/DevicePathLib.h>
#include <Library/UefiLib.h>

#include "BcfgCommand.h"

namespace {

// modh's path: a boot option names a controller, a driver option a driver image.
EFI_DEVICE_PATH_PROTOCOL *HandlePath(CONST BCFG_REQUEST *Request, SHELL_STATUS *Status) {
  BCFG_HANDLE_FACTS Facts;
  if (!BcfgNumberedHandle(Request->HandleIndex, &Facts)) {
    *Status = SHELL_INVALID_PARAMETER;
    return nullptr;
  }
  *Status = SHELL_NOT_FOUND;
  // A driver image is recognised by what it lacks: relations and a device path of its own. Every
  // other handle counts as a controller.
  const BOOLEAN DriverImage = !Facts.Related && Facts.DevicePath == nullptr;
  // Catches both mix-ups, a driver image given for a boot option and a controller given for a
  // driver option; the message names the kind that was needed.
  if (DriverImage != (Request->Target == BcfgTargetDriver)) {
    BcfgPrint(STR_GEN_PARAM_INV,
              DriverImage ? u"Handle should point to controller." : u"Handle should point to driver image.");
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  // Either arm is true on failure. The controller arm also sets Path inside its test, to a copy
  // that the caller can free.
  if (DriverImage ? EFI_ERROR(BcfgDriverImagePath(Facts.Handle, &Path))
                  : (Path = DuplicateDevicePath(Facts.DevicePath)) == nullptr) {
    BcfgPrint(STR_BCFG_HANDLE_NO_PATH, static_cast<UINT32>(Request->HandleIndex));
    return nullptr;
  }
  *Status = SHELL_SUCCESS;
  return Path;
}

// Checks that the argument the operation needs was given: a description for mod, a handle other
// than 0 for modh, a file name for modf and modp.
BOOLEAN HasNewValue(CONST BCFG_REQUEST *Request) {
  switch (Request->Type) {
    case BcfgTypeMod:
      return Request->Description != nullptr;
    case BcfgTypeModh:
      return Request->HandleIndex != 0;
    default:
      return Request->FileName != nullptr;
  }
}

}  // namespace

SHELL_STATUS BcfgModifyOption(IN CONST BCFG_REQUEST *Request) {
  // Number1 is a position in the order list, not an option number: with order 5, 2, position 1
  // means option 2.
  if (!HasNewValue(Request) || Request->Number1 >= Request->OrderCount) {
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  EFI_DEVICE_PATH_PROTOCOL *NewPath = nullptr;
  // For mod the path stays null, which later means keeping the old one.
  if (Request->Type == BcfgTypeModh) {
    NewPath = HandlePath(Request, &Status);
  } else if (Request->Type != BcfgTypeMod) {
    NewPath = BcfgFileDevicePath(Request->FileName, Request->Type == BcfgTypeModp, &Status);
  }
  // Status, not the pointer, tells success here, because a null path is normal for mod.
  ShellPoolGuard NewPathGuard{NewPath};
  if (Status != SHELL_SUCCESS) {
    return Status;
  }
  CHAR16 Name[BCFG_NAME_CHARS];
  BcfgOptionName(Request->Target, Request->Order[Request->Number1], Name);
  VOID *Data = nullptr;
  UINTN Size = 0;
  const EFI_STATUS ReadStatus = ReadVariableToPool(Name, &gEfiGlobalVariableGuid, &Data, &Size);
  ShellPoolGuard DataGuard{Data};
  BCFG_LOAD_OPTION_VIEW Option;
  // A missing option, a malformed one and one with an empty path list all end in the same message,
  // even when a new path was given.
  if (EFI_ERROR(ReadStatus) || Size <= 6 || EFI_ERROR(BcfgParseLoadOption(Data, Size, &Option)) ||
      Option.FilePath == nullptr) {
    ShellPrintHiiAt(-1, -1, nullptr, STR_BCFG_NONE, gShellBcfgHiiHandle);
    return SHELL_NOT_FOUND;
  }
  // The kept description, path and optional data still lie in Data, so that buffer must live until
  // the new option is built. The attributes are carried over unchanged.
  CONST CHAR16 *Description = Request->Type == BcfgTypeMod ? Request->Description : Option.Description;
  UINTN NewSize = 0;
  VOID *NewOption = BcfgBuildLoadOption(Option.Attributes, Description, NewPath != nullptr ? NewPath : Option.FilePath,
                                        Option.OptionalData, Option.OptionalDataSize, &NewSize);
  ShellPoolGuard NewOptionGuard{NewOption};
  // The option is written back under its own name, so the order list needs no update.
  if (NewOption == nullptr || EFI_ERROR(BcfgSetVariable(Name, NewSize, NewOption))) {
    BcfgPrint(STR_BCFG_SET_FAIL, Name);
    return SHELL_INVALID_PARAMETER;
  }
  return SHELL_SUCCESS;
}
