/*
 * Forwards DPC requests to the protocol in gDpc, which must be set before either function is
 * called.
 */
#include <Library/DebugLib.h>
#include <Library/DpcLib.h>

constinit DPC_PROTOCOL *gDpc = nullptr;

EFI_STATUS EFIAPI QueueDpcAtCallback(IN EFI_DPC_PROCEDURE DpcProcedure, IN VOID *DpcContext OPTIONAL) {
  ASSERT_NOT_NULL(gDpc);
  return gDpc->QueueDpc(gDpc, TPL_CALLBACK, DpcProcedure, DpcContext);
}

EFI_STATUS EFIAPI DispatchQueuedDpcs() {
  ASSERT_NOT_NULL(gDpc);
  return gDpc->DispatchDpc(gDpc);
}
