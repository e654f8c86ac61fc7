// EFI_ISCSI_INITIATOR_NAME_PROTOCOL: the system's iSCSI initiator name, read and set.
#pragma once

#include <Uefi.h>

// Reads and replaces the iSCSI initiator name as a buffer with its length in bytes. When the
// buffer given to Get is too small, the call returns EFI_BUFFER_TOO_SMALL and leaves the needed
// length in BufferSize.
struct EFI_ISCSI_INITIATOR_NAME_PROTOCOL;

using EFI_ISCSI_INITIATOR_NAME_GET = EFI_STATUS(EFIAPI *)(IN EFI_ISCSI_INITIATOR_NAME_PROTOCOL *This,
                                                          IN OUT UINTN *BufferSize, OUT VOID *Buffer);
using EFI_ISCSI_INITIATOR_NAME_SET = EFI_STATUS(EFIAPI *)(IN EFI_ISCSI_INITIATOR_NAME_PROTOCOL *This,
                                                          IN OUT UINTN *BufferSize, IN VOID *Buffer);

struct EFI_ISCSI_INITIATOR_NAME_PROTOCOL {
  EFI_ISCSI_INITIATOR_NAME_GET Get;
  EFI_ISCSI_INITIATOR_NAME_SET Set;
};

inline constinit EFI_GUID gEfiIScsiInitiatorNameProtocolGuid = {
    0x59324945, 0xec44, 0x4c0d, {0xb1, 0xcd, 0x9d, 0xb1, 0x39, 0xdf, 0x07, 0x0c}};
