// The IPv4 configuration form's storage, identities and text rules: what the form browser edits for one
// controller, kept only in memory and applied through the configuration protocol.
#pragma once

#include <Library/NetLib.h>
#include <Uefi/UefiInternalFormRepresentation.h>

// The form set's GUID, also the GUID of its buffer storage.
inline constexpr EFI_GUID kIp4Config2NvDataGuid = {
    0x9b942747, 0x154e, 0x4d29, {0xa4, 0x36, 0xbf, 0x71, 0x00, 0xc8, 0xb5, 0x3b}};
// The vendor node that ends the form handle's device path.
inline constexpr EFI_GUID kIp4Config2FormNodeGuid = {
    0x9fb1a1f3, 0x3b71, 0x4324, {0xb3, 0x9a, 0x74, 0x5c, 0xbb, 0x01, 0x5f, 0xff}};

inline constexpr UINTN IP4_STR_MAX_SIZE = 16;
inline constexpr UINTN IP4_DNS_STR_MAX_SIZE = 255;

struct IP4_CONFIG2_IFR_NVDATA {
  UINT8 Configured;
  UINT8 DhcpEnable;
  CHAR16 StationAddress[IP4_STR_MAX_SIZE];
  CHAR16 SubnetMask[IP4_STR_MAX_SIZE];
  CHAR16 GatewayAddress[IP4_STR_MAX_SIZE];
  CHAR16 DnsAddress[IP4_DNS_STR_MAX_SIZE];
};
static_assert(sizeof(IP4_CONFIG2_IFR_NVDATA) == 608);

enum : EFI_QUESTION_ID {
  KEY_ENABLE = 0x100,
  KEY_DHCP_ENABLE,
  KEY_LOCAL_IP,
  KEY_SUBNET_MASK,
  KEY_GATE_WAY,
  KEY_DNS,
  KEY_SAVE_CHANGES
};
enum : EFI_STRING_ID { STR_IP4_CONFIG2_FORM_HELP = 3, STR_IP4_DEVICE_FORM_HELP = 5 };
inline constexpr EFI_FORM_ID FORMID_MAIN_FORM = 1;
inline constexpr EFI_VARSTORE_ID IP4_CONFIG2_VARSTORE_ID = 1;

// The package blobs of the form set and its strings.
const UINT8 *Ip4Config2FormPackage();
const UINT8 *Ip4Config2StringPackage();

// Dotted decimal to an address: EFI_INVALID_PARAMETER for anything else.
EFI_STATUS Ip4TextToAddress(const CHAR16 *Text, EFI_IPv4_ADDRESS *Address);
// Addresses separated by spaces into a new pool array; an empty or NULL text gives NULL and 0.
EFI_STATUS Ip4TextToAddressList(const CHAR16 *Text, EFI_IPv4_ADDRESS **List, UINTN *Count);
// "%d.%d.%d.%d" of the four bytes into a buffer of IP4_STR_MAX_SIZE characters.
VOID Ip4AddressToText(const EFI_IPv4_ADDRESS &Address, CHAR16 *Text);
// The prefix length of a mask in network order; 0 for a mask that is not contiguous (and for 0.0.0.0).
UINTN Ip4Config2MaskPrefixLength(const EFI_IPv4_ADDRESS &Mask);
