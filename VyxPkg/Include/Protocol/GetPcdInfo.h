// GET_PCD_INFO_PROTOCOL: type, size and name of tokens by number or by token space, and the SKU in force.
#pragma once

#include "Protocol/PiPcdInfo.h"

inline constinit EFI_GUID gGetPcdInfoProtocolGuid = {
    0x5be40f57, 0xfa68, 0x4610, {0xbb, 0xbf, 0xe9, 0xc5, 0xfc, 0xda, 0xd3, 0x65}};

struct GET_PCD_INFO_PROTOCOL {
  EFI_STATUS(EFIAPI *GetInfo)(IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo);
  EFI_STATUS(EFIAPI *GetInfoByGuid)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo);
  UINTN(EFIAPI *GetSku)();
};
static_assert(sizeof(GET_PCD_INFO_PROTOCOL) == 3 * sizeof(VOID *));
