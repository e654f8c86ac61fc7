/*
 * Turns raw Ethernet bytes into a view and writes headers, with or without an 802.1Q tag. Nothing
 * is allocated or kept: the view's addresses point into the caller's frame and are valid only as
 * long as it is.
 */
#include "MnpFrame.h"

#include <Library/BaseMemoryLib.h>

#include "ServiceDriver.h"

namespace {

constexpr UINT8 kBroadcast[ETHER_ADDRESS_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

BOOLEAN MnpParseFrame(IN CONST UINT8 *Frame, IN UINT32 Length, OUT MNP_FRAME_VIEW *View) {
  if (Frame == nullptr || Length < ETHER_HEADER_SIZE) {
    return FALSE;
  }
  View->Destination = Frame;
  View->Source = Frame + ETHER_ADDRESS_SIZE;
  View->EtherType = NetRead16(Frame + 12);
  View->VlanId = 0;
  View->Priority = 0;
  View->PayloadOffset = ETHER_HEADER_SIZE;
  if (View->EtherType == ETHER_TYPE_VLAN) {
    if (Length < ETHER_HEADER_SIZE + VLAN_TAG_SIZE) {
      return FALSE;
    }
    const UINT16 Tci = NetRead16(Frame + 14);
    // The low 12 bits are the id and the top 3 the priority: 0x6005 gives VLAN 5 at priority 3.
    View->VlanId = Tci & 0x0FFF;
    View->Priority = static_cast<UINT8>(Tci >> 13);
    if (View->VlanId > VLAN_ID_MAX) {
      return FALSE;
    }
    View->EtherType = NetRead16(Frame + 16);
    View->PayloadOffset = ETHER_HEADER_SIZE + VLAN_TAG_SIZE;
  }
  View->PayloadLength = Length - View->PayloadOffset;
  // Tested before the group bit, which the broadcast address has set as well.
  if (CompareMem(Frame, kBroadcast, ETHER_ADDRESS_SIZE) == 0) {
    View->Cast = MNP_CAST::Broadcast;
  } else {
    View->Cast = (Frame[0] & 0x01) != 0 ? MNP_CAST::Multicast : MNP_CAST::Unicast;
  }
  return TRUE;
}

UINT32 MnpWriteHeader(OUT UINT8 *Buffer, IN CONST UINT8 *Destination, IN CONST UINT8 *Source, IN UINT16 EtherType,
                      IN UINT16 VlanId, IN UINT8 Priority) {
  CopyMem(Buffer, Destination, ETHER_ADDRESS_SIZE);
  CopyMem(Buffer + ETHER_ADDRESS_SIZE, Source, ETHER_ADDRESS_SIZE);
  // Past the two addresses. The type then lands at 12, or at 16 behind a tag, so the result is 14
  // or 18.
  UINT32 Length = 12;
  if (VlanId != 0) {
    NetWrite16(Buffer + Length, ETHER_TYPE_VLAN);
    NetWrite16(Buffer + Length + 2, static_cast<UINT16>((Priority & 0x07) << 13 | (VlanId & 0x0FFF)));
    Length += VLAN_TAG_SIZE;
  }
  NetWrite16(Buffer + Length, EtherType);
  return Length + 2;
}
