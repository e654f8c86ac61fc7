// The IPv4 header on the way out (written in front of a packet) and on the way in (checked, put in
// host order in place, and stripped).
#pragma once

#include "Ip4Common.h"

// Head is in host order; the header written is in network order and becomes Packet->Ip.Ip4.
// EFI_BAD_BUFFER_SIZE when the packet lacks the head room.
EFI_STATUS Ip4WriteHeader(NET_PACKET *Packet, const IP4_HEADER *Head, const UINT8 *Options, UINT32 OptLen);

// Trims what the link added after the datagram, checks version, lengths and checksum, converts the header
// to host order in place and makes it Packet->Ip.Ip4. EFI_INVALID_PARAMETER for a datagram to drop.
EFI_STATUS Ip4CheckHeader(NET_PACKET *Packet, INTN LinkFlag);

// Fills the receive record for the cast type, checks options and fragment rules, and strips the header.
// EFI_INVALID_PARAMETER for a datagram to drop.
EFI_STATUS Ip4ClipReceived(NET_PACKET *Packet, INTN CastType);

// The options of a checked header (they follow its 20 fixed bytes).
inline UINT8 *Ip4Options(IP4_HEADER *Head) {
  return reinterpret_cast<UINT8 *>(Head) + IP4_MIN_HEADLEN;
}
inline UINT32 Ip4OptionLength(const IP4_HEADER *Head) {
  return Ip4HeaderLength(Head) - IP4_MIN_HEADLEN;
}
