// ARP packets over Ethernet (hardware type 1, 6-byte hardware addresses), parsed and built apart from any
// device so that the parser can be tested and fuzzed alone.
#pragma once

#include <Uefi.h>

inline constexpr UINT16 ARP_HW_TYPE_ETHERNET = 1;
inline constexpr UINT16 ARP_OP_REQUEST = 1;
inline constexpr UINT16 ARP_OP_REPLY = 2;
inline constexpr UINT32 ARP_HEADER_SIZE = 8;
// The longest protocol address the service keeps (an IPv6 address).
inline constexpr UINT8 ARP_MAX_SW_ADDRESS = 16;

struct ARP_PACKET_VIEW {
  UINT16 ProtocolType;
  UINT8 ProtocolLength;
  UINT16 Operation;
  CONST UINT8 *SenderHw;
  CONST UINT8 *SenderSw;
  CONST UINT8 *TargetHw;
  CONST UINT8 *TargetSw;
};

// FALSE for anything but a whole Ethernet ARP request or reply with a protocol address of 1 to 16 bytes.
BOOLEAN ArpParsePacket(IN CONST UINT8 *Packet, IN UINT32 Length, OUT ARP_PACKET_VIEW *View);

// Writes a packet into Buffer (room for ARP_HEADER_SIZE + 2 * (6 + SwLength)) and returns its length.
UINT32 ArpBuildPacket(OUT UINT8 *Buffer, IN UINT16 Operation, IN UINT16 ProtocolType, IN UINT8 SwLength,
                      IN CONST UINT8 *SenderHw, IN CONST UINT8 *SenderSw, IN CONST UINT8 *TargetHw OPTIONAL,
                      IN CONST UINT8 *TargetSw);
