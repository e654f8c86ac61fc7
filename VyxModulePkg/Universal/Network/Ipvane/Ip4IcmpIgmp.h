// ICMP and IGMP messages: which ICMP types exist for us and what they are, the checks a received
// message passes, the echo reply to a request and the IGMP messages the driver sends.
#pragma once

#include "Ip4Common.h"

enum : UINT8 { ICMP_INVALID_MESSAGE = 0, ICMP_ERROR_MESSAGE = 1, ICMP_QUERY_MESSAGE = 2 };
inline constexpr UINT8 ICMP_ECHO_REPLY = 0;
inline constexpr UINT8 ICMP_REDIRECT = 5;
inline constexpr UINT8 ICMP_ECHO_REQUEST = 8;
inline constexpr UINT8 ICMP_TYPE_MAX = 16;
// An ICMP error carries the header and 8 bytes of the datagram in error.
inline constexpr UINT32 ICMP_ERROR_MINIMUM = 8 + 20;

inline constexpr UINT8 IGMP_MEMBERSHIP_QUERY = 0x11;
inline constexpr UINT8 IGMP_V1_MEMBERSHIP_REPORT = 0x12;
inline constexpr UINT8 IGMP_V2_MEMBERSHIP_REPORT = 0x16;
inline constexpr UINT8 IGMP_LEAVE_GROUP = 0x17;
inline constexpr UINT32 IGMP_MESSAGE_SIZE = 8;
// The router alert option every IGMP message carries (RFC 2113).
inline constexpr UINT8 IGMP_ROUTER_ALERT[4] = {0x94, 0x04, 0x00, 0x00};

#pragma pack(push, 1)
struct IP4_ICMP_HEAD {
  UINT8 Type;
  UINT8 Code;
  UINT16 Checksum;
};
struct IGMP_HEAD {
  UINT8 Type;
  UINT8 MaxRespTime;  // tenths of a second
  UINT16 Checksum;
  UINT32 Group;  // network order
};
#pragma pack(pop)

UINT8 Ip4IcmpClass(UINT8 Type);
// The class of a received message whose header was stripped, with its first bytes; ICMP_INVALID_MESSAGE
// for one to drop (too short, an unknown type, a wrong checksum).
UINT8 Ip4CheckIcmp(NET_PACKET *Packet, IP4_ICMP_HEAD *Icmp);
// A copy of an echo request turned into its reply, with head room for the IPv4 header; NULL without pool.
NET_PACKET *Ip4BuildEchoReply(NET_PACKET *Request);
// FALSE for a message to drop.
BOOLEAN Ip4CheckIgmp(NET_PACKET *Packet, IGMP_HEAD *Igmp);
// An IGMP message (group in host order) with head room for the IPv4 header; NULL without pool.
NET_PACKET *Ip4BuildIgmp(UINT8 Type, IP4_ADDR Group);
