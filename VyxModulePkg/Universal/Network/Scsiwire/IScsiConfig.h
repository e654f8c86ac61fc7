// The stored settings of a controller's session and its CHAP names and secrets, and their variables' GUIDs.
#pragma once

#include <Uefi.h>

inline constexpr UINT16 ISCSI_DEFAULT_PORT = 3260;  // the well-known port, for a setting of 0

#pragma pack(push, 1)
struct ISCSI_SESSION_SETTINGS {
  UINT8 Enabled;
  UINT8 InitiatorFromDhcp;
  EFI_IPv4_ADDRESS LocalIp;
  EFI_IPv4_ADDRESS SubnetMask;
  EFI_IPv4_ADDRESS Gateway;
  UINT8 TargetFromDhcp;
  CHAR8 TargetName[224];
  EFI_IPv4_ADDRESS TargetIp;
  UINT16 TargetPort;
  UINT8 BootLun[8];
  UINT8 Isid[6];
};
static_assert(sizeof(ISCSI_SESSION_SETTINGS) == 259);

struct ISCSI_CHAP_CONFIG_DATA {
  UINT8 ChapType;
  CHAR8 ChapName[127];
  CHAR8 ChapSecret[17];
  CHAR8 ReverseChapName[127];
  CHAR8 ReverseChapSecret[17];
};
static_assert(sizeof(ISCSI_CHAP_CONFIG_DATA) == 289);
#pragma pack(pop)

// The settings keep addresses in network order; comparisons with masks want them as numbers.
inline UINT32 IscsiHostOrder(const EFI_IPv4_ADDRESS &Ip) {
  return UINT32(Ip.Addr[0]) << 24 | UINT32(Ip.Addr[1]) << 16 | UINT32(Ip.Addr[2]) << 8 | Ip.Addr[3];
}

inline constexpr UINT8 ISCSI_CHAP_NONE = 0;
inline constexpr UINT8 ISCSI_CHAP_ONE_WAY = 1;
inline constexpr UINT8 ISCSI_CHAP_MUTUAL = 2;
inline constexpr UINTN ISCSI_NAME_SIZE = 224;

inline constinit EFI_GUID gIscsiChapConfigGuid = {
    0x786ec0ac, 0x65ae, 0x4d1b, {0xb1, 0x37, 0x0d, 0x11, 0x0a, 0x48, 0x37, 0x97}};
inline constinit EFI_GUID gIscsiPrivateGuid = {
    0x4579b72d, 0x7ec4, 0x4dd4, {0x84, 0x86, 0x08, 0x3c, 0x86, 0xb1, 0x82, 0xa7}};
