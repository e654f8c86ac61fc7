/*
 * Turns raw ARP bytes into a view of their fields and builds packets from such fields, without
 * keeping any state. The parser copies no addresses: the view points into the caller's packet and
 * lasts only as long as it does.
 */
#include "ArpPacket.h"

#include <Library/BaseMemoryLib.h>

#include "ServiceDriver.h"

BOOLEAN ArpParsePacket(IN CONST UINT8 *Packet, IN UINT32 Length, OUT ARP_PACKET_VIEW *View) {
  if (Packet == nullptr || Length < ARP_HEADER_SIZE) {
    return FALSE;
  }
  const UINT8 HwLength = Packet[4];
  const UINT8 SwLength = Packet[5];
  View->Operation = NetRead16(Packet + 6);
  // The lengths come from the packet itself, so the total is checked before any address pointer is
  // formed: 4-byte addresses need 8 + 2 * (6 + 4) = 28 bytes. Longer input passes, as short
  // Ethernet frames are padded.
  if (NetRead16(Packet) != ARP_HW_TYPE_ETHERNET || HwLength != ETHER_ADDRESS_SIZE || SwLength == 0 ||
      SwLength > ARP_MAX_SW_ADDRESS || (View->Operation != ARP_OP_REQUEST && View->Operation != ARP_OP_REPLY) ||
      Length < ARP_HEADER_SIZE + 2u * (HwLength + SwLength)) {
    return FALSE;
  }
  View->ProtocolType = NetRead16(Packet + 2);
  View->ProtocolLength = SwLength;
  View->SenderHw = Packet + ARP_HEADER_SIZE;
  View->SenderSw = View->SenderHw + HwLength;
  View->TargetHw = View->SenderSw + SwLength;
  View->TargetSw = View->TargetHw + HwLength;
  return TRUE;
}

UINT32 ArpBuildPacket(OUT UINT8 *Buffer, IN UINT16 Operation, IN UINT16 ProtocolType, IN UINT8 SwLength,
                      IN CONST UINT8 *SenderHw, IN CONST UINT8 *SenderSw, IN CONST UINT8 *TargetHw OPTIONAL,
                      IN CONST UINT8 *TargetSw) {
  NetWrite16(Buffer, ARP_HW_TYPE_ETHERNET);
  NetWrite16(Buffer + 2, ProtocolType);
  Buffer[4] = ETHER_ADDRESS_SIZE;
  Buffer[5] = SwLength;
  NetWrite16(Buffer + 6, Operation);
  UINT8 *Cursor = Buffer + ARP_HEADER_SIZE;
  CopyMem(Cursor, SenderHw, ETHER_ADDRESS_SIZE);
  CopyMem(Cursor + ETHER_ADDRESS_SIZE, SenderSw, SwLength);
  Cursor += ETHER_ADDRESS_SIZE + SwLength;
  // A request does not know the target's hardware address and carries zeros there.
  if (TargetHw != nullptr) {
    CopyMem(Cursor, TargetHw, ETHER_ADDRESS_SIZE);
  } else {
    ZeroMem(Cursor, ETHER_ADDRESS_SIZE);
  }
  CopyMem(Cursor + ETHER_ADDRESS_SIZE, TargetSw, SwLength);
  return ARP_HEADER_SIZE + 2u * (ETHER_ADDRESS_SIZE + SwLength);
}
