/*
 * Sends a datagram whole if it fits the link, and otherwise in fragments. The pieces go out from
 * the last to the second, each with its own header; then Packet itself is trimmed to the first
 * piece and sent. That order matters, since the trim drops the data the others are cut from. Once
 * sending has begun, a failure cancels the datagram through the sink.
 */
#include "Ip4Fragment.h"

#include <Library/DebugLib.h>

#include "Ip4Header.h"

EFI_STATUS Ip4SendPieces(NET_PACKET *Packet, IP4_HEADER *Head, const UINT8 *Options, UINT32 OptLen, UINT32 LinkSize,
                         BOOLEAN RawData, const IP4_FRAME_SINK &Sink) {
  const UINT32 HeadLen = IP4_MIN_HEADLEN + ((OptLen + 3) & ~3U);
  if (HeadLen + Packet->TotalSize > LinkSize) {
    // At least 8 bytes must fit behind the header; with fewer, Piece would be 0 and the division
    // below would fail.
    if (RawData || LinkSize < HeadLen + 8) {
      return EFI_BAD_BUFFER_SIZE;
    }
    // Fragment offsets count in units of 8 bytes, so Piece is rounded down to a multiple of 8.
    // With a link of 1500 and a 20-byte header, 3000 bytes become 1480, 1480 and 40.
    const UINT32 Piece = (LinkSize - HeadLen) & ~7U;
    const UINT32 Count = (Packet->TotalSize + Piece - 1) / Piece;
    IP4_HEADER Fragment = *Head;
    for (UINT32 Index = Count - 1; Index >= 1; Index--) {
      const UINT32 Offset = Index * Piece;
      const UINT32 Len = Index == Count - 1 ? Packet->TotalSize - Offset : Piece;
      NET_PACKET *Frame = NetBufferGetFragment(Packet, Offset, Len, IP4_HEADROOM);
      EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
      if (Frame != nullptr) {
        Fragment.Fragment = UINT16(Offset >> 3) | (Index == Count - 1 ? 0 : IP4_HEAD_MF_MASK);
        Status = Ip4WriteHeader(Frame, &Fragment, Options, OptLen);
        if (!EFI_ERROR(Status)) {
          Status = Sink.Send(Sink.Context, Frame, TRUE);
        }
        // A frame that was sent belongs to the sink; one that was not is freed here.
        if (EFI_ERROR(Status)) {
          NetBufferFree(Frame);
        }
      }
      if (EFI_ERROR(Status)) {
        Sink.Cancel(Sink.Context, Packet, Status);
        return Status;
      }
    }
    NetBufferTrim(Packet, Packet->TotalSize - Piece, FALSE);
    Head->Fragment = IP4_HEAD_MF_MASK;
  }
  EFI_STATUS Status = Ip4WriteHeader(Packet, Head, Options, OptLen);
  if (!EFI_ERROR(Status)) {
    Status = Sink.Send(Sink.Context, Packet, FALSE);
  }
  if (EFI_ERROR(Status)) {
    Sink.Cancel(Sink.Context, Packet, Status);
  }
  return Status;
}
