// EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL: NVM Express commands sent to a controller, here an admin Identify.
#pragma once

#include "Protocol/DevicePath.h"

// Carries single commands to an NVM Express controller: the caller fills a command, points a
// packet at it together with a data buffer and a completion record, and hands the packet to
// PassThru.
struct EFI_NVM_EXPRESS_PASS_THRU_MODE {
  UINT32 Attributes;
  UINT32 IoAlign;
  UINT32 NvmeVersion;
};

// Bit 2 of Flags, for Cdw10. Identify selects what it returns through that dword, so the bit must
// accompany it.
inline constexpr UINT32 CDW10_VALID = 0x04;
inline constexpr UINT8 NVME_ADMIN_QUEUE = 0;

struct EFI_NVM_EXPRESS_COMMAND {
  UINT32 Cdw0;  // bits 0-7 the opcode
  UINT8 Flags;  // which of the command dwords 2-15 are valid
  UINT32 Nsid;
  UINT32 Cdw2, Cdw3, Cdw10, Cdw11, Cdw12, Cdw13, Cdw14, Cdw15;
};

struct EFI_NVM_EXPRESS_COMPLETION {
  // The raw completion entry; the command's status lies in the upper half of DW3.
  UINT32 DW0, DW1, DW2, DW3;
};

struct EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET {
  UINT64 CommandTimeout;  // in 100 ns units
  VOID *TransferBuffer;
  UINT32 TransferLength;
  VOID *MetadataBuffer;
  UINT32 MetadataLength;
  UINT8 QueueType;
  EFI_NVM_EXPRESS_COMMAND *NvmeCmd;
  EFI_NVM_EXPRESS_COMPLETION *NvmeCompletion;
};

struct EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL;

struct EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL {
  EFI_NVM_EXPRESS_PASS_THRU_MODE *Mode;
  EFI_STATUS(EFIAPI *PassThru)
  (IN EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL *This, IN UINT32 NamespaceId,
   IN OUT EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET *Packet, IN EFI_EVENT Event OPTIONAL);
  // These three have no call signature here, but they must stay to keep the table's layout.
  VOID *GetNextNamespace;
  VOID *BuildDevicePath;
  VOID *GetNamespace;
};

inline constinit EFI_GUID gEfiNvmExpressPassThruProtocolGuid = {
    0x52c78312, 0x8edc, 0x4233, {0x98, 0xf2, 0x1a, 0x1a, 0xa5, 0xe3, 0x88, 0xa5}};
