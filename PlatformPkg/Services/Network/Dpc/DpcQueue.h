// The queues behind DPC_PROTOCOL. Entries come from a free list filled in batches, so that queueing from a
// notification at TPL_NOTIFY or above never needs the pool in the common case.
#pragma once

#include <Protocol/Dpc.h>
#include <Uefi.h>

// Makes the first batch of entries and fills in the protocol.
EFI_STATUS DpcQueueInitialize(OUT DPC_PROTOCOL *Protocol);

EFI_STATUS EFIAPI DpcQueueDpc(IN DPC_PROTOCOL *This, IN EFI_TPL DpcTpl, IN EFI_DPC_PROCEDURE DpcProcedure,
                              IN VOID *DpcContext OPTIONAL);
EFI_STATUS EFIAPI DpcDispatchDpc(IN DPC_PROTOCOL *This);
