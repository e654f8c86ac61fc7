// EFI_GET_PCD_INFO_PROTOCOL of the Platform Initialization specification, and the record it fills.
#pragma once

#include "Uefi/UefiBaseType.h"

inline constinit EFI_GUID gEfiGetPcdInfoProtocolGuid = {
    0xfd0f4478, 0x0efd, 0x461d, {0xba, 0x2d, 0xe5, 0x8c, 0x45, 0xfd, 0x5f, 0x5e}};

enum EFI_PCD_TYPE : UINT32 {
  EFI_PCD_TYPE_8,
  EFI_PCD_TYPE_16,
  EFI_PCD_TYPE_32,
  EFI_PCD_TYPE_64,
  EFI_PCD_TYPE_BOOL,
  EFI_PCD_TYPE_PTR,
};

struct EFI_PCD_INFO {
  EFI_PCD_TYPE PcdType;
  UINTN PcdSize;
  CHAR8 *PcdName;  // pool, owned by the caller; NULL when the database carries no names
};

struct EFI_GET_PCD_INFO_PROTOCOL {
  EFI_STATUS(EFIAPI *GetInfo)(IN CONST EFI_GUID *Guid, IN UINTN TokenNumber, OUT EFI_PCD_INFO *PcdInfo);
  UINTN(EFIAPI *GetSku)();
};
static_assert(sizeof(EFI_GET_PCD_INFO_PROTOCOL) == 2 * sizeof(VOID *));
