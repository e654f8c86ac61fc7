// rm and mv: the order list rewritten, for rm after its option is deleted.
#include <Internal/ShellPool.h>
#include <Library/BaseMemoryLib.h>

#include "BcfgCommand.h"

// Number1 must be below OrderCount, which RequestReader::Entry has checked; otherwise the count of
// entries to shift would wrap around.
SHELL_STATUS BcfgRemove(IN CONST BCFG_REQUEST *Request) {
  CHAR16 Name[BCFG_NAME_CHARS];
  BcfgOptionName(Request->Target, Request->Order[Request->Number1], Name);
  // An option already gone leaves its entry to be removed, not a list that cannot be mended.
  const EFI_STATUS Status = BcfgSetVariable(Name, 0, nullptr);
  if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
    BcfgPrint(STR_BCFG_WRITE_FAIL, Name);
    return SHELL_INVALID_PARAMETER;
  }
  auto *Order = static_cast<UINT16 *>(PoolAllocCopy(Request->OrderCount * sizeof(UINT16), Request->Order));
  if (Order == nullptr) {
    BcfgPrint(STR_BCFG_WRITE_FAIL, BcfgOrderName(Request->Target));
    return SHELL_INVALID_PARAMETER;
  }
  ShellPoolGuard OrderGuard{Order};
  // Closes the gap on the private copy. Removing index 1 from {3, 5, 7} gives {3, 7, 7}, of which
  // two entries are written. Removing the last entry left writes zero bytes, which deletes the
  // order variable.
  CopyMem(Order + Request->Number1, Order + Request->Number1 + 1,
          (Request->OrderCount - Request->Number1 - 1) * sizeof(UINT16));
  return BcfgWriteOrder(Request->Target, Order, Request->OrderCount - 1);
}

SHELL_STATUS BcfgMove(IN CONST BCFG_REQUEST *Request) {
  auto *Order = static_cast<UINT16 *>(PoolAllocCopy(Request->OrderCount * sizeof(UINT16), Request->Order));
  if (Order == nullptr) {
    return SHELL_OUT_OF_RESOURCES;
  }
  ShellPoolGuard OrderGuard{Order};
  const UINTN From = Request->Number1;
  const UINTN To = Request->Number2;
  const UINT16 Moved = Order[From];
  // To is an index in the finished list. With {A, B, C, D}, From 3 and To 1, the first copy moves
  // nothing, the second gives {A, B, B, C}, and storing D gives {A, D, B, C}. Both copies overlap,
  // which CopyMem allows.
  CopyMem(Order + From, Order + From + 1, (Request->OrderCount - From - 1) * sizeof(UINT16));
  CopyMem(Order + To + 1, Order + To, (Request->OrderCount - To - 1) * sizeof(UINT16));
  Order[To] = Moved;
  return BcfgWriteOrder(Request->Target, Order, Request->OrderCount);
}
