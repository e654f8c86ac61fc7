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

// The network boot block: what the adapter can boot over, and what it is set to boot over.
struct EFI_ADAPTER_INFO_NETWORK_BOOT {
  BOOLEAN iScsiIpv4BootCapablity;
  BOOLEAN iScsiIpv6BootCapablity;
  BOOLEAN FCoeBootCapablity;
  BOOLEAN OffloadCapability;
  BOOLEAN iScsiMpioCapability;
  BOOLEAN iScsiIpv4Boot;
  BOOLEAN iScsiIpv6Boot;
  BOOLEAN FCoeBoot;
};

// The storage-network MAC address block.
struct EFI_ADAPTER_INFO_SAN_MAC_ADDRESS {
  EFI_MAC_ADDRESS SanMacAddress;
};

// The block saying whether the adapter's network interface supports IPv6.
struct EFI_ADAPTER_INFO_UNDI_IPV6_SUPPORT {
  BOOLEAN Ipv6Support;
};

inline constinit EFI_GUID gEfiAdapterInformationProtocolGuid = {
    0xe5dd1403, 0xd622, 0xc24e, {0x84, 0x88, 0xc7, 0x1b, 0x17, 0xf5, 0xe8, 0x02}};
inline constinit EFI_GUID gEfiAdapterInfoMediaStateGuid = {
    0xd7c74207, 0xa831, 0x4a26, {0xb1, 0xf5, 0xd1, 0x93, 0x06, 0x5c, 0xe8, 0xb6}};
inline constinit EFI_GUID gEfiAdapterInfoNetworkBootGuid = {
    0x1fbd2960, 0x4130, 0x41e5, {0x94, 0xac, 0xd2, 0xcf, 0x03, 0x7f, 0xb3, 0x7c}};
inline constinit EFI_GUID gEfiAdapterInfoSanMacAddressGuid = {
    0x114da5ef, 0x2cf1, 0x4e12, {0x9b, 0xbb, 0xc4, 0x70, 0xb5, 0x52, 0x05, 0xd9}};
inline constinit EFI_GUID gEfiAdapterInfoUndiIpv6SupportGuid = {
    0x4bd56be3, 0x4975, 0x4d8a, {0xa0, 0xad, 0xc4, 0x91, 0x20, 0x4b, 0x5d, 0x4d}};
