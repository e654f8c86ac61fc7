// IPsec on the datapath: once the platform's IPsec protocol is installed, every datagram received and sent
// passes its ProcessExt, which may let it through, drop it, or put a datagram of its own in its place.
#pragma once

#include <Protocol/IpSec2.h>

#include "Ip4Instance.h"

// Room kept for what IPsec adds to a datagram (its headers, padding and trailer) while it is enabled.
inline constexpr UINT32 IP4_IPSEC_OVERHEAD = 54;

// Found by the driver's watch; from then on the datapath hands IPsec every datagram.
extern EFI_IPSEC2_PROTOCOL *mIpSec;
extern BOOLEAN mIpSec2Installed;

// One datagram through IPsec. Head is in host order around the call. When IPsec hands back fragments of its
// own, *Packet becomes a packet over them (for a transmit, TxWrap's packet, the caller's freed); inbound, the
// header and options are written in front of it and *Head points there, unless IPsec cleared the header
// (its fragments then hold a whole datagram). IPsec's error is returned with the packet unchanged.
EFI_STATUS Ip4RunIpSec(IP4_SERVICE_DATA *IpSb, IP4_HEADER **Head, NET_PACKET **Packet, const UINT8 **Options,
                       UINT32 *OptionsLen, EFI_IPSEC_TRAFFIC_DIR Direction, IP4_TXTOKEN_WRAP *TxWrap);

// A packet that Ip4RunIpSec put in place of one outside a transmit is dropped again, the one it replaced left
// to its owner: IPsec gets its fragments back.
VOID Ip4IpSecGiveBack(NET_PACKET *Replacement);

// IPsec cleared the header of a datagram it replaced by one of its own.
BOOLEAN Ip4IpSecClearedHeader(const IP4_HEADER *Head);
