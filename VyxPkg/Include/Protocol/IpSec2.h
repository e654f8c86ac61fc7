// EFI_IPSEC2_PROTOCOL: the platform's IPsec processing of IP datagrams, offered to the IP drivers. A
// datagram handed to ProcessExt is bypassed, discarded (an error) or protected; protecting it may give the
// caller a new fragment table, whose memory stays IPsec's until the recycle signal is signalled.
#pragma once

#include "Uefi/UefiBaseType.h"

struct EFI_IPSEC2_PROTOCOL;

inline constexpr UINT8 IP_VERSION_4 = 4;
inline constexpr UINT8 IP_VERSION_6 = 6;

enum EFI_IPSEC_TRAFFIC_DIR : UINT32 { EfiIPsecInBound = 0, EfiIPsecOutBound = 1 };

struct EFI_IPSEC_FRAGMENT_DATA {
  UINT32 FragmentLength;
  VOID *FragmentBuffer;
};

// IpHead is the IP header in network order; LastHead the protocol (next header) field it carries, which
// IPsec rewrites when it adds or removes a header. A new table is handed back through FragmentTable and
// FragmentCount, with RecycleSignal to signal once the caller is done with it.
using EFI_IPSEC_PROCESSEXT = EFI_STATUS(EFIAPI *)(
    IN EFI_IPSEC2_PROTOCOL *This, IN EFI_HANDLE NicHandle, IN UINT8 IpVer, IN OUT VOID *IpHead, IN OUT UINT8 *LastHead,
    IN OUT VOID **OptionsBuffer, IN OUT UINT32 *OptionsLength, IN OUT EFI_IPSEC_FRAGMENT_DATA **FragmentTable,
    IN OUT UINT32 *FragmentCount, IN EFI_IPSEC_TRAFFIC_DIR TrafficDirection, OUT EFI_EVENT *RecycleSignal);
// The protocol's other entry; this tree calls ProcessExt only.
using EFI_IPSEC_PROCESS = EFI_IPSEC_PROCESSEXT;

struct EFI_IPSEC2_PROTOCOL {
  EFI_IPSEC_PROCESSEXT ProcessExt;
  EFI_IPSEC_PROCESS Process;
  EFI_EVENT DisabledEvent;  // signalled when IPsec is switched off
  BOOLEAN DisabledFlag;     // TRUE while IPsec is switched off
};

inline constinit EFI_GUID gEfiIpSec2ProtocolGuid = {
    0xa3979e64, 0xace8, 0x4ddc, {0xbc, 0x07, 0x4d, 0x66, 0xb8, 0xfd, 0x09, 0x77}};
