// EFI_ADAPTER_INFORMATION_PROTOCOL: typed blocks of information about a network adapter.
#pragma once

#include "Uefi/UefiBaseType.h"

struct EFI_ADAPTER_INFORMATION_PROTOCOL;

// GetInformation returns a pool block that the caller frees.
using EFI_ADAPTER_INFO_GET_INFO = EFI_STATUS(EFIAPI *)(IN EFI_ADAPTER_INFORMATION_PROTOCOL *This,
                                                       IN EFI_GUID *InformationType, OUT VOID **InformationBlock,
                                                       OUT UINTN *InformationBlockSize);
using EFI_ADAPTER_INFO_SET_INFO = EFI_STATUS(EFIAPI *)(IN EFI_ADAPTER_INFORMATION_PROTOCOL *This,
                                                       IN EFI_GUID *InformationType, IN VOID *InformationBlock,
                                                       IN UINTN InformationBlockSize);
using EFI_ADAPTER_INFO_GET_SUPPORTED_TYPES = EFI_STATUS(EFIAPI *)(IN EFI_ADAPTER_INFORMATION_PROTOCOL *This,
                                                                  OUT EFI_GUID **InfoTypesBuffer,
                                                                  OUT UINTN *InfoTypesBufferCount);

struct EFI_ADAPTER_INFORMATION_PROTOCOL {
  EFI_ADAPTER_INFO_GET_INFO GetInformation;
  EFI_ADAPTER_INFO_SET_INFO SetInformation;
  EFI_ADAPTER_INFO_GET_SUPPORTED_TYPES GetSupportedTypes;
};

// The media state block: EFI_SUCCESS with the media present, EFI_NO_MEDIA without, EFI_NOT_READY while it settles.
struct EFI_ADAPTER_INFO_MEDIA_STATE {
  EFI_STATUS MediaState;
};

inline constinit EFI_GUID gEfiAdapterInformationProtocolGuid = {
    0xe5dd1403, 0xd622, 0xc24e, {0x84, 0x88, 0xc7, 0x1b, 0x17, 0xf5, 0xe8, 0x02}};
inline constinit EFI_GUID gEfiAdapterInfoMediaStateGuid = {
    0xd7c74207, 0xa831, 0x4a26, {0xb1, 0xf5, 0xd1, 0x93, 0x06, 0x5c, 0xe8, 0xb6}};
