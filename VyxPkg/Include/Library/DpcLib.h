// Deferred procedure calls through the platform's DPC protocol: work queued from notifications at
// TPL_NOTIFY runs later at TPL_CALLBACK, when a dispatch is asked for.
#pragma once

#include <Protocol/Dpc.h>
#include <Uefi.h>

// Set by the driver's entry point, which requires the protocol.
extern DPC_PROTOCOL *gDpc;

EFI_STATUS EFIAPI QueueDpcAtCallback(IN EFI_DPC_PROCEDURE DpcProcedure, IN VOID *DpcContext OPTIONAL);
// Runs every call queued so far, so that completions are reported before the caller goes on.
EFI_STATUS EFIAPI DispatchQueuedDpcs();
