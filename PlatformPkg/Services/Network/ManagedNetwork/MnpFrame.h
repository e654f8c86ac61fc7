// The Ethernet framing the managed network service reads and writes, apart from any device, so that the
// demultiplexer's view of a frame can be tested and fuzzed alone.
#pragma once

#include <Uefi.h>

enum class MNP_CAST : UINT8 { Unicast, Multicast, Broadcast };

struct MNP_FRAME_VIEW {
  CONST UINT8 *Destination;
  CONST UINT8 *Source;
  UINT16 EtherType;  // of the payload, after any VLAN tag
  UINT16 VlanId;     // 0 for an untagged frame
  UINT8 Priority;
  UINT32 PayloadOffset;  // 14, or 18 with a tag
  UINT32 PayloadLength;
  MNP_CAST Cast;
};

// FALSE for a frame too short for its header (or its tag), or one tagged with a reserved VLAN id (4095).
BOOLEAN MnpParseFrame(IN CONST UINT8 *Frame, IN UINT32 Length, OUT MNP_FRAME_VIEW *View);

// Writes an Ethernet header (with a VLAN tag when VlanId is not 0) and returns its length.
UINT32 MnpWriteHeader(OUT UINT8 *Buffer, IN CONST UINT8 *Destination, IN CONST UINT8 *Source, IN UINT16 EtherType,
                      IN UINT16 VlanId, IN UINT8 Priority);
