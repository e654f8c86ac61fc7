// EFI_VLAN_CONFIG_PROTOCOL: the VLANs configured on a network controller.
#pragma once

#include "Uefi/UefiBaseType.h"

// Describes the firmware table that adds, looks up and removes VLANs by their identifier, each
// with a priority.
struct EFI_VLAN_CONFIG_PROTOCOL;

struct EFI_VLAN_FIND_DATA {
  UINT16 VlanId;
  UINT8 Priority;
};
// The fields take three bytes, and UINT16 alignment adds a fourth, so consecutive entries are 4
// bytes apart.
static_assert(sizeof(EFI_VLAN_FIND_DATA) == 4);

using EFI_VLAN_CONFIG_SET = EFI_STATUS(EFIAPI *)(IN EFI_VLAN_CONFIG_PROTOCOL *This, IN UINT16 VlanId,
                                                 IN UINT8 Priority);
using EFI_VLAN_CONFIG_FIND = EFI_STATUS(EFIAPI *)(IN EFI_VLAN_CONFIG_PROTOCOL *This, IN UINT16 *VlanId OPTIONAL,
                                                  OUT UINT16 *NumberOfVlan, OUT EFI_VLAN_FIND_DATA **Entries);
using EFI_VLAN_CONFIG_REMOVE = EFI_STATUS(EFIAPI *)(IN EFI_VLAN_CONFIG_PROTOCOL *This, IN UINT16 VlanId);

struct EFI_VLAN_CONFIG_PROTOCOL {
  EFI_VLAN_CONFIG_SET Set;
  // A null VlanId asks for all VLANs; the caller frees the returned array.
  EFI_VLAN_CONFIG_FIND Find;
  EFI_VLAN_CONFIG_REMOVE Remove;
};

inline constinit EFI_GUID gEfiVlanConfigProtocolGuid = {
    0x9e23d768, 0xd2f3, 0x4366, {0x9f, 0xc3, 0x3a, 0x7a, 0xba, 0x86, 0x43, 0x74}};
