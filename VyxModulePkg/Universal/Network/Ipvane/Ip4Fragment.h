// Sending one datagram over a link of a given size: whole, or in fragments sent from the last to the
// first, with the packet itself (trimmed) as the first fragment.
#pragma once

#include "Ip4Common.h"

// Where the frames go. Send hands one frame on (Own: a fragment the driver made and frees when it is
// done); Cancel withdraws every frame already handed on for Packet.
struct IP4_FRAME_SINK {
  EFI_STATUS (*Send)(VOID *Context, NET_PACKET *Frame, BOOLEAN Own);
  VOID (*Cancel)(VOID *Context, NET_PACKET *Packet, EFI_STATUS Status);
  VOID *Context;
};

// Head is the caller's header in host order; LinkSize the largest datagram the link carries, header
// included. EFI_BAD_BUFFER_SIZE for a raw datagram larger than that. On an error the caller keeps Packet.
EFI_STATUS Ip4SendPieces(NET_PACKET *Packet, IP4_HEADER *Head, const UINT8 *Options, UINT32 OptLen, UINT32 LinkSize,
                         BOOLEAN RawData, const IP4_FRAME_SINK &Sink);
