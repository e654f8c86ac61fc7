// DPC_PROTOCOL: the platform's queue of deferred procedure calls. Network drivers queue work here from
// TPL_NOTIFY notifications and run it later, at the queued TPL, when a dispatch is asked for.
#pragma once

#include "Uefi/UefiBaseType.h"

struct DPC_PROTOCOL;

using EFI_DPC_PROCEDURE = VOID(EFIAPI *)(IN VOID *Context);

// Queues Procedure to run at DpcTpl (at least TPL_APPLICATION, at most TPL_HIGH_LEVEL). Callable at any TPL.
using EFI_DPC_QUEUE_DPC = EFI_STATUS(EFIAPI *)(IN DPC_PROTOCOL *This, IN EFI_TPL DpcTpl,
                                               IN EFI_DPC_PROCEDURE DpcProcedure, IN VOID *DpcContext OPTIONAL);
// Runs, in queue order, every queued call whose TPL is at least the caller's, each at its own TPL, including
// calls queued meanwhile. EFI_NOT_FOUND when nothing ran.
using EFI_DPC_DISPATCH_DPC = EFI_STATUS(EFIAPI *)(IN DPC_PROTOCOL *This);

struct DPC_PROTOCOL {
  EFI_DPC_QUEUE_DPC QueueDpc;
  EFI_DPC_DISPATCH_DPC DispatchDpc;
};

// Our platform's own identifier: deferred procedure calls are not a UEFI-defined protocol.
inline constinit EFI_GUID gDpcProtocolGuid = {
    0x6c0b5e3a, 0x91f4, 0x4d27, {0x8a, 0x5e, 0x3b, 0x7d, 0x12, 0xc4, 0xe0, 0x9f}};
