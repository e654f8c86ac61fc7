// What every part of the IPv4 driver shares: header constants, the per-packet receive record and the
// byte-order conversions of a header in place.
#pragma once

#include <Library/NetLib.h>

inline constexpr UINT32 IP4_MIN_HEADLEN = 20;
inline constexpr UINT32 IP4_MAX_HEADLEN = 60;
inline constexpr UINT32 IP4_MAX_OPTIONS = 40;
inline constexpr UINT32 IP4_MAX_PACKET_SIZE = 65535;
// Room kept in front of a packet for the IPv4 header with its options.
inline constexpr UINT32 IP4_HEADROOM = 60;

inline constexpr UINT16 IP4_HEAD_DF_MASK = 0x4000;
inline constexpr UINT16 IP4_HEAD_MF_MASK = 0x2000;
inline constexpr UINT16 IP4_HEAD_OFFSET_MASK = 0x1FFF;

inline constexpr UINT8 IP4_PROTO_ICMP = 1;
inline constexpr UINT8 IP4_PROTO_IGMP = 2;

inline constexpr IP4_ADDR IP4_ALLONE_ADDRESS = 0xFFFFFFFF;
inline constexpr IP4_ADDR IP4_ALLSYSTEMS_ADDRESS = 0xE0000001;  // 224.0.0.1
inline constexpr IP4_ADDR IP4_ALLROUTERS_ADDRESS = 0xE0000002;  // 224.0.0.2

// Frame flags of the link.
inline constexpr INTN IP4_LINK_BROADCAST = 0x1;
inline constexpr INTN IP4_LINK_MULTICAST = 0x2;
inline constexpr INTN IP4_LINK_PROMISCUOUS = 0x4;

// Cast types of a destination, as an interface sees it.
enum : INTN {
  IP4_NOT_CAST = 0,
  IP4_PROMISCUOUS = 1,
  IP4_LOCAL_HOST = 2,
  IP4_MULTICAST = 3,
  IP4_LOCAL_BROADCAST = 4,  // 255.255.255.255
  IP4_SUBNET_BROADCAST = 5,
  IP4_NET_BROADCAST = 6,
};

// Kept in the ProtocolData of every received packet.
struct IP4_RX_INFO {
  INTN LinkFlag;
  INTN CastType;
  INTN Start;   // fragment offset in bytes
  INTN End;     // Start + Length
  INTN Length;  // payload bytes of this fragment
  UINT32 Life;  // seconds a queued packet may wait for a receive token; 0: no limit
  EFI_STATUS Status;
};
static_assert(sizeof(IP4_RX_INFO) <= NET_PROTOCOL_DATA_SIZE);

inline IP4_RX_INFO *Ip4RxInfo(NET_PACKET *Packet) {
  return reinterpret_cast<IP4_RX_INFO *>(Packet->ProtocolData);
}

inline UINT32 Ip4HeaderLength(const IP4_HEADER *Head) {
  return UINT32(Head->HeadLen) << 2;
}
inline bool Ip4IsFragment(const IP4_HEADER *Head) {
  return (Head->Fragment & (IP4_HEAD_MF_MASK | IP4_HEAD_OFFSET_MASK)) != 0;
}
inline bool Ip4IsMulticast(IP4_ADDR Addr) {
  return (Addr & 0xF0000000) == 0xE0000000;
}

// The header's multi-byte fields swapped in place; the checksum field stays as it is.
inline void Ip4SwapHeader(IP4_HEADER *Head) {
  Head->TotalLen = ByteSwap16(Head->TotalLen);
  Head->Id = ByteSwap16(Head->Id);
  Head->Fragment = ByteSwap16(Head->Fragment);
  Head->Src = ByteSwap32(Head->Src);
  Head->Dst = ByteSwap32(Head->Dst);
}
