// add, addp and addh: a new option under the lowest free number, inserted into the order list.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Uefi/UefiLoadOption.h>

#include "BcfgCommand.h"

namespace {

// One more than the largest 16-bit value, so it cannot be mistaken for an option number.
constexpr UINTN kNoFreeNumber = 0x10000;

// addh's path: a controller's own path for a boot option, a driver image's path for a driver option.
EFI_DEVICE_PATH_PROTOCOL *HandlePath(CONST BCFG_REQUEST *Request, SHELL_STATUS *Status) {
  *Status = SHELL_INVALID_PARAMETER;
  BCFG_HANDLE_FACTS Facts;
  if (!BcfgNumberedHandle(Request->HandleIndex, &Facts)) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  // The two targets want opposite handles. A boot option needs a related handle that has a device
  // path; a driver option needs one with neither relations nor a path, and then builds the path
  // from the image.
  if (Request->Target == BcfgTargetBoot) {
    // A copy is returned because BcfgAdd frees the result, while the original was only looked up.
    Path = Facts.Related && Facts.DevicePath != nullptr ? DuplicateDevicePath(Facts.DevicePath) : nullptr;
  } else if (Facts.Related || Facts.DevicePath != nullptr) {
    BcfgPrint(STR_GEN_PARAM_INV, u"Handle Number");
    return nullptr;
  } else if (EFI_ERROR(BcfgDriverImagePath(Facts.Handle, &Path))) {
    // Reset so that a failed build ends in the shared no-path message below, whatever the call
    // left in Path.
    Path = nullptr;
  }
  if (Path == nullptr) {
    BcfgPrint(STR_BCFG_HANDLE_NO_PATH, static_cast<UINT32>(Request->HandleIndex));
    return nullptr;
  }
  *Status = SHELL_SUCCESS;
  return Path;
}

// Tries the numbers from 0 up to 0xFFFE and takes the first that the order list does not hold. An
// order of 0, 1, 3 gives 2, and an empty one gives 0.
UINTN LowestFreeNumber(CONST BCFG_REQUEST *Request) {
  for (UINTN Number = 0; Number < 0xFFFF; Number++) {
    BOOLEAN Used = FALSE;
    for (UINTN Entry = 0; Entry < Request->OrderCount && !Used; Entry++) {
      Used = Request->Order[Entry] == Number;
    }
    if (!Used) {
      return Number;
    }
  }
  return kNoFreeNumber;
}

}  // namespace

SHELL_STATUS BcfgAdd(IN CONST BCFG_REQUEST *Request) {
  const BOOLEAN ByHandle = Request->Type == BcfgTypeAddh;
  // Handle index 0 stands for no handle given. addh needs a handle, the other two forms need a
  // file name.
  if (ByHandle ? Request->HandleIndex == 0 : Request->FileName == nullptr) {
    return SHELL_INVALID_PARAMETER;
  }
  SHELL_STATUS Status = SHELL_SUCCESS;
  EFI_DEVICE_PATH_PROTOCOL *Path = ByHandle
                                       ? HandlePath(Request, &Status)
                                       : BcfgFileDevicePath(Request->FileName, Request->Type == BcfgTypeAddp, &Status);
  // Status was set by whichever helper failed, so it is passed on unchanged.
  if (Path == nullptr) {
    return Status;
  }
  // From here on the path is freed on every return, also after it has been copied into the option.
  ShellPoolGuard PathGuard{Path};
  const UINTN Number = LowestFreeNumber(Request);
  if (Number == kNoFreeNumber) {
    BcfgPrint(STR_BCFG_NO_FREE_TARGET);
    return SHELL_INVALID_PARAMETER;
  }
  ShellPrintHiiAt(-1, -1, nullptr, STR_BCFG_TARGET, gShellBcfgHiiHandle, static_cast<UINT32>(Number));
  CHAR16 Name[BCFG_NAME_CHARS];
  BcfgOptionName(Request->Target, static_cast<UINT16>(Number), Name);
  UINTN Size = 0;
  VOID *Option = BcfgBuildLoadOption(LOAD_OPTION_ACTIVE, Request->Description, Path, nullptr, 0, &Size);
  // The option is built in pool and stays this function's to free, whether or not the write
  // succeeds.
  ShellPoolGuard OptionGuard{Option};
  // A failed write is the run's failure: the order list is left alone, so nothing names a missing option.
  if (Option == nullptr || EFI_ERROR(BcfgSetVariable(Name, Size, Option))) {
    BcfgPrint(STR_BCFG_SET_FAIL, Name);
    return SHELL_INVALID_PARAMETER;
  }
  auto *Order = static_cast<UINT16 *>(PoolAlloc((Request->OrderCount + 1) * sizeof(UINT16)));
  if (Order == nullptr) {
    BcfgPrint(STR_BCFG_WRITE_FAIL, BcfgOrderName(Request->Target));
    return SHELL_INVALID_PARAMETER;
  }
  ShellPoolGuard OrderGuard{Order};
  // A position past the end is clamped and so means append: with three entries, a request for 7
  // becomes 3.
  const UINTN Position = Request->Number1 < Request->OrderCount ? Request->Number1 : Request->OrderCount;
  // The new number goes between two copied halves. Order 0, 1, 3 with number 2 at position 1
  // becomes 0, 2, 1, 3; when appending, the second half is empty.
  CopyMem(Order, Request->Order, Position * sizeof(UINT16));
  Order[Position] = static_cast<UINT16>(Number);
  CopyMem(Order + Position + 1, Request->Order + Position, (Request->OrderCount - Position) * sizeof(UINT16));
  Status = BcfgWriteOrder(Request->Target, Order, Request->OrderCount + 1);
  // The success line shows the clamped position, the one actually used, and appears only once the
  // order list is written.
  if (Status == SHELL_SUCCESS) {
    CHAR16 Line[64];
    UnicodeFormat(Line, sizeof(Line), u"bcfg: Add %s as %x\n", Name, static_cast<UINT32>(Position));
    gST->ConOut->OutputString(gST->ConOut, Line);
  }
  return Status;
}
