/*
 * Writes IPv4 headers in front of outgoing packets and takes them off incoming ones. Sending needs
 * one call, Ip4WriteHeader, with the payload already in the packet. Receiving takes two calls in
 * order: Ip4CheckHeader validates the header and leaves it in host order at Packet->Ip.Ip4, where
 * Ip4ClipReceived reads it to fill the receive record before trimming it off.
 */
#include "Ip4Header.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>

#include "Ip4Option.h"

EFI_STATUS Ip4WriteHeader(NET_PACKET *Packet, const IP4_HEADER *Head, const UINT8 *Options, UINT32 OptLen) {
  const BOOLEAN First = (Head->Fragment & IP4_HEAD_OFFSET_MASK) == 0;
  UINT32 Carried = 0;
  if (OptLen != 0) {
    // This first pass has no output buffer and only learns how many option bytes this piece
    // carries, which fixes the head room to take; the second pass writes them.
    Ip4OptionsForFragment(Options, OptLen, First, nullptr, &Carried);
  }
  const UINT32 HeadLen = IP4_MIN_HEADLEN + Carried;
  ASSERT(HeadLen <= IP4_MAX_HEADLEN);
  UINT8 *Bytes = NetBufferAllocSpace(Packet, HeadLen, TRUE);
  if (Bytes == nullptr) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Carried != 0) {
    Ip4OptionsForFragment(Options, OptLen, First, Bytes + IP4_MIN_HEADLEN, &Carried);
  }
  auto *Out = reinterpret_cast<IP4_HEADER *>(Bytes);
  Out->Ver = 4;
  // The field counts 32-bit words: 20 fixed bytes and 4 of options give 24 >> 2 = 6.
  Out->HeadLen = UINT8(HeadLen >> 2);
  Out->Tos = Head->Tos;
  Out->TotalLen = UINT16(Packet->TotalSize);
  Out->Id = Head->Id;
  Out->Fragment = Head->Fragment;
  Out->Ttl = Head->Ttl;
  Out->Protocol = Head->Protocol;
  Out->Src = Head->Src;
  Out->Dst = Head->Dst;
  Ip4SwapHeader(Out);
  // The field is among the bytes summed, so it must be zero while the sum is taken.
  Out->Checksum = 0;
  Out->Checksum = UINT16(~NetBlockChecksum(Bytes, HeadLen));
  Packet->Ip.Ip4 = Out;
  return EFI_SUCCESS;
}

EFI_STATUS Ip4CheckHeader(NET_PACKET *Packet, INTN LinkFlag) {
  // The header must lie in the first window; receive buffers gather it there.
  if (Packet->TotalSize < IP4_MIN_HEADLEN || Packet->BlockOpNum == 0) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 Window = 0;
  auto *Head = reinterpret_cast<IP4_HEADER *>(NetBufferBytePointer(Packet, 0, &Window));
  const UINT32 Contiguous = Packet->BlockOp[Window].Size;
  const UINT32 HeadLen = Ip4HeaderLength(Head);
  if (Contiguous < IP4_MIN_HEADLEN || HeadLen > Contiguous) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT16 TotalLen = ByteSwap16(Head->TotalLen);
  // A 28-byte datagram padded to 46 bytes loses 18 here. A TotalLen above the data present is
  // rejected by the next check.
  if (TotalLen < Packet->TotalSize) {
    NetBufferTrim(Packet, Packet->TotalSize - TotalLen, FALSE);
  }
  if (Head->Ver != 4 || HeadLen < IP4_MIN_HEADLEN || HeadLen > TotalLen || TotalLen != Packet->TotalSize) {
    return EFI_INVALID_PARAMETER;
  }
  if (Head->Checksum != 0 && NetBlockChecksum(reinterpret_cast<UINT8 *>(Head), HeadLen) != 0xFFFF) {
    return EFI_INVALID_PARAMETER;
  }
  Ip4SwapHeader(Head);
  Packet->Ip.Ip4 = Head;
  Ip4RxInfo(Packet)->LinkFlag = LinkFlag;
  return EFI_SUCCESS;
}

EFI_STATUS Ip4ClipReceived(NET_PACKET *Packet, INTN CastType) {
  IP4_HEADER *Head = Packet->Ip.Ip4;
  IP4_RX_INFO *Info = Ip4RxInfo(Packet);
  const UINT32 HeadLen = Ip4HeaderLength(Head);
  Info->CastType = CastType;
  // The offset counts 8-byte units: 185 means byte 1480, so a piece with 1480 data bytes ends at
  // 2960.
  Info->Start = INTN(Head->Fragment & IP4_HEAD_OFFSET_MASK) << 3;
  Info->Length = INTN(Head->TotalLen) - INTN(HeadLen);
  Info->End = Info->Start + Info->Length;
  Info->Status = EFI_SUCCESS;
  if (CastType == IP4_NOT_CAST || Info->End > INTN(IP4_MAX_PACKET_SIZE)) {
    return EFI_INVALID_PARAMETER;
  }
  if (HeadLen > IP4_MIN_HEADLEN && !Ip4CheckOptions(Ip4Options(Head), Ip4OptionLength(Head), TRUE)) {
    return EFI_INVALID_PARAMETER;
  }
  NetBufferTrim(Packet, HeadLen, TRUE);
  if (!Ip4IsFragment(Head)) {
    return EFI_SUCCESS;
  }
  // A piece with more to follow must be a multiple of 8 bytes long, or the next offset could not
  // express where its data starts.
  if ((Head->Fragment & IP4_HEAD_DF_MASK) != 0 || ((Head->Fragment & IP4_HEAD_MF_MASK) != 0 && Info->Length % 8 != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}
