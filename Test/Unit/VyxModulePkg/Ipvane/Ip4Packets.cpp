/*
 * Builds the bytes of test datagrams and wraps them in packets for the driver's code.
 * Datagram::Bytes and EchoRequest make the wire form, PacketOver hands a heap copy to a packet,
 * and Received runs that packet through the header check and then the clipping. PacketBytes turns
 * a packet back into bytes, which tests compare with Pattern.
 */
#include "Ip4Packets.h"

#include "Ip4Header.h"
#include "Ip4IcmpIgmp.h"

namespace {

VOID EFIAPI FreeBytes(VOID *Arg) {
  delete static_cast<std::vector<UINT8> *>(Arg);
}

}  // namespace

std::vector<UINT8> Datagram::Bytes(int Checksum) const {
  const std::size_t HeadLen = 20 + Options.size();
  std::vector<UINT8> Out(HeadLen + Payload.size());
  const std::size_t Total = Out.size();
  // The length field counts 4-byte words, so Options must be padded by the caller: 4 bytes of
  // options give 24 / 4 and 0x46.
  Out[0] = UINT8(0x40 | (HeadLen / 4));
  Out[2] = UINT8(Total >> 8);
  Out[3] = UINT8(Total);
  Out[4] = UINT8(Id >> 8);
  Out[5] = UINT8(Id);
  Out[6] = UINT8(Fragment >> 8);
  Out[7] = UINT8(Fragment);
  Out[8] = 64;
  Out[9] = Protocol;
  for (int Byte = 0; Byte < 4; Byte++) {
    Out[12 + Byte] = UINT8(Src >> (24 - 8 * Byte));
    Out[16 + Byte] = UINT8(Dst >> (24 - 8 * Byte));
  }
  std::copy(Options.begin(), Options.end(), Out.begin() + 20);
  std::copy(Payload.begin(), Payload.end(), Out.begin() + HeadLen);
  UINT16 Sum = Checksum >= 0 ? UINT16(Checksum) : UINT16(~NetBlockChecksum(Out.data(), UINT32(HeadLen)));
  __builtin_memcpy(&Out[10], &Sum, 2);
  return Out;
}

NET_PACKET *PacketOver(const std::vector<UINT8> &Bytes) {
  // Owned by the packet from here on; FreeBytes deletes it when the packet is freed.
  auto *Copy = new std::vector<UINT8>(Bytes);
  NET_DATA_SPAN Span = {UINT32(Copy->size()), Copy->data()};
  return NetBufferFromFragments(&Span, 1, 0, 0, FreeBytes, Copy);
}

std::vector<UINT8> PacketBytes(NET_PACKET *Packet) {
  std::vector<UINT8> Out(Packet->TotalSize);
  if (!Out.empty()) {
    NetBufferCopy(Packet, 0, Packet->TotalSize, Out.data());
  }
  return Out;
}

std::vector<UINT8> Pattern(std::size_t Size, UINT8 Seed) {
  std::vector<UINT8> Out(Size);
  for (std::size_t Index = 0; Index < Size; Index++) {
    // Since 13 is odd, values repeat only after 256 bytes, so pieces misplaced by 1480 show up.
    Out[Index] = UINT8(Index * 13 + Seed);
  }
  return Out;
}

NET_PACKET *Received(const std::vector<UINT8> &Bytes, INTN CastType) {
  NET_PACKET *Packet = PacketOver(Bytes);
  if (EFI_ERROR(Ip4CheckHeader(Packet, 0)) || EFI_ERROR(Ip4ClipReceived(Packet, CastType))) {
    NetBufferFree(Packet);
    return nullptr;
  }
  return Packet;
}

std::vector<UINT8> EchoRequest(std::size_t DataSize) {
  std::vector<UINT8> Message = {ICMP_ECHO_REQUEST, 0, 0, 0, 0x12, 0x34, 0x00, 0x01};
  const std::vector<UINT8> Data = Pattern(DataSize, 5);
  Message.insert(Message.end(), Data.begin(), Data.end());
  const UINT16 Sum = UINT16(~NetBlockChecksum(Message.data(), UINT32(Message.size())));
  __builtin_memcpy(&Message[2], &Sum, 2);
  return Message;
}
