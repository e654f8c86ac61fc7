/*
 * Keeps deferred calls in one first-in, first-out list per task priority level and runs them on
 * request. A record moves from the free list to its level's queue in DpcQueueDpc, and back in
 * DpcDispatchDpc just before its procedure runs. DpcQueueInitialize must come before either,
 * because the queue heads start zeroed and are not valid empty lists until then.
 */
#include "DpcQueue.h"

#include <Library/BaseLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

// Link must stay the first field: list nodes are cast straight back to DPC_ENTRY.
struct DPC_ENTRY {
  EFI_LIST_ENTRY Link;
  EFI_DPC_PROCEDURE Procedure;
  VOID *Context;
};

constexpr UINTN kEntriesPerBatch = 64;

constinit EFI_LIST_ENTRY gFreeEntries = {&gFreeEntries, &gFreeEntries};
// Indexed by the TPL value itself, so the range check in DpcQueueDpc also guards this array.
constinit EFI_LIST_ENTRY gQueues[TPL_HIGH_LEVEL + 1] = {};
constinit UINTN gQueued = 0;

// The entries are never returned: the service lives as long as the firmware.
EFI_STATUS AddBatch() {
  auto *Batch = static_cast<DPC_ENTRY *>(PoolAlloc(kEntriesPerBatch * sizeof(DPC_ENTRY)));
  if (Batch == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < kEntriesPerBatch; Index++) {
    InsertEntryAtTail(&gFreeEntries, &Batch[Index].Link);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS DpcQueueInitialize(OUT DPC_PROTOCOL *Protocol) {
  InitListHead(&gFreeEntries);
  gQueued = 0;
  for (EFI_LIST_ENTRY &Queue : gQueues) {
    InitListHead(&Queue);
  }
  Protocol->QueueDpc = DpcQueueDpc;
  Protocol->DispatchDpc = DpcDispatchDpc;
  return AddBatch();
}

EFI_STATUS EFIAPI DpcQueueDpc(IN DPC_PROTOCOL *This, IN EFI_TPL DpcTpl, IN EFI_DPC_PROCEDURE DpcProcedure,
                              IN VOID *DpcContext OPTIONAL) {
  if (This == nullptr || DpcProcedure == nullptr || DpcTpl < TPL_APPLICATION || DpcTpl > TPL_HIGH_LEVEL) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_TPL Caller = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  if (IsListEmpty(&gFreeEntries)) {
    // The pool may be used only at TPL_NOTIFY or below.
    if (Caller > TPL_NOTIFY) {
      gBS->RestoreTPL(Caller);
      return EFI_OUT_OF_RESOURCES;
    }
    gBS->RestoreTPL(Caller);
    const EFI_STATUS Status = AddBatch();
    if (EFI_ERROR(Status)) {
      return Status;
    }
    gBS->RaiseTPL(TPL_HIGH_LEVEL);
  }
  auto *Entry = reinterpret_cast<DPC_ENTRY *>(GetFirstNode(&gFreeEntries));
  RemoveListEntry(&Entry->Link);
  Entry->Procedure = DpcProcedure;
  Entry->Context = DpcContext;
  InsertEntryAtTail(&gQueues[DpcTpl], &Entry->Link);
  gQueued++;
  gBS->RestoreTPL(Caller);
  return EFI_SUCCESS;
}

// From the highest level down to the caller's, each call at its own level, in the order queued; calls
// queued meanwhile at a level not yet passed run too.
EFI_STATUS EFIAPI DpcDispatchDpc(IN DPC_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = EFI_NOT_FOUND;
  const EFI_TPL Caller = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  if (gQueued != 0) {
    // A dispatch from TPL_CALLBACK (8) covers levels 31 down to 8; a call queued at
    // TPL_APPLICATION (4) stays queued.
    for (EFI_TPL Level = TPL_HIGH_LEVEL; Level >= Caller; Level--) {
      while (!IsListEmpty(&gQueues[Level])) {
        auto *Entry = reinterpret_cast<DPC_ENTRY *>(GetFirstNode(&gQueues[Level]));
        RemoveListEntry(&Entry->Link);
        gQueued--;
        // Copied out first, because once the TPL drops the procedure may queue another call that
        // reuses this entry.
        const EFI_DPC_PROCEDURE Procedure = Entry->Procedure;
        VOID *Context = Entry->Context;
        InsertEntryAtTail(&gFreeEntries, &Entry->Link);
        gBS->RestoreTPL(Level);
        Procedure(Context);
        gBS->RaiseTPL(TPL_HIGH_LEVEL);
        Status = EFI_SUCCESS;
      }
      // Level is unsigned, so decrementing it past 0 would wrap and the loop would not end.
      if (Level == 0) {
        break;
      }
    }
  }
  gBS->RestoreTPL(Caller);
  return Status;
}
