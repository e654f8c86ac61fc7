/*
 * Checks received ICMP and IGMP messages and builds the few this driver sends. The check functions
 * copy the leading bytes into the caller's structure, so the caller need not care how the packet
 * is split into blocks. The build functions return a new packet with head room, which the caller
 * then owns.
 */
#include "Ip4IcmpIgmp.h"

#include <Library/BaseMemoryLib.h>

namespace {

// Indexed by ICMP type, so type 5, the redirect, finds ICMP_ERROR_MESSAGE. Ip4IcmpClass tests the
// range before it looks here.
constexpr UINT8 kIcmpClass[ICMP_TYPE_MAX + 1] = {
    ICMP_QUERY_MESSAGE,   ICMP_INVALID_MESSAGE, ICMP_INVALID_MESSAGE, ICMP_ERROR_MESSAGE, ICMP_ERROR_MESSAGE,
    ICMP_ERROR_MESSAGE,   ICMP_INVALID_MESSAGE, ICMP_INVALID_MESSAGE, ICMP_QUERY_MESSAGE, ICMP_INVALID_MESSAGE,
    ICMP_INVALID_MESSAGE, ICMP_ERROR_MESSAGE,   ICMP_ERROR_MESSAGE,   ICMP_QUERY_MESSAGE, ICMP_INVALID_MESSAGE,
    ICMP_QUERY_MESSAGE,   ICMP_QUERY_MESSAGE,
};

// The message's sum verifies, or it carries no checksum.
bool SumVerifies(NET_PACKET *Packet, UINT16 Checksum) {
  // A message summed together with its own stored checksum gives all ones when intact.
  return Checksum == 0 || NetBufferChecksum(Packet) == 0xFFFF;
}

}  // namespace

UINT8 Ip4IcmpClass(UINT8 Type) {
  return Type <= ICMP_TYPE_MAX ? kIcmpClass[Type] : ICMP_INVALID_MESSAGE;
}

UINT8 Ip4CheckIcmp(NET_PACKET *Packet, IP4_ICMP_HEAD *Icmp) {
  if (Packet->TotalSize < sizeof(IP4_ICMP_HEAD)) {
    return ICMP_INVALID_MESSAGE;
  }
  NetBufferCopy(Packet, 0, sizeof(IP4_ICMP_HEAD), reinterpret_cast<UINT8 *>(Icmp));
  const UINT8 Class = Ip4IcmpClass(Icmp->Type);
  if (Class == ICMP_INVALID_MESSAGE || !SumVerifies(Packet, Icmp->Checksum)) {
    return ICMP_INVALID_MESSAGE;
  }
  // An error needs its own 8 bytes and at least a 20-byte IPv4 header after them, 28 in all; a
  // query needs just the 8.
  if ((Class == ICMP_ERROR_MESSAGE && Packet->TotalSize < ICMP_ERROR_MINIMUM) ||
      (Class == ICMP_QUERY_MESSAGE && Packet->TotalSize < 8)) {
    return ICMP_INVALID_MESSAGE;
  }
  return Class;
}

NET_PACKET *Ip4BuildEchoReply(NET_PACKET *Request) {
  NET_PACKET *Reply = NetBufferDuplicate(Request, IP4_HEADROOM);
  if (Reply == nullptr) {
    return nullptr;
  }
  // A duplicate is one block, so the message header is contiguous.
  auto *Icmp = reinterpret_cast<IP4_ICMP_HEAD *>(NetBufferBytePointer(Reply, 0, nullptr));
  Icmp->Type = ICMP_ECHO_REPLY;
  Icmp->Code = 0;
  // The old checksum belongs to the request and would spoil the new sum, so it is cleared first.
  Icmp->Checksum = 0;
  Icmp->Checksum = UINT16(~NetBufferChecksum(Reply));
  return Reply;
}

BOOLEAN Ip4CheckIgmp(NET_PACKET *Packet, IGMP_HEAD *Igmp) {
  if (Packet->TotalSize < sizeof(IGMP_HEAD)) {
    return FALSE;
  }
  NetBufferCopy(Packet, 0, sizeof(IGMP_HEAD), reinterpret_cast<UINT8 *>(Igmp));
  return NetBufferChecksum(Packet) == 0xFFFF;
}

NET_PACKET *Ip4BuildIgmp(UINT8 Type, IP4_ADDR Group) {
  NET_PACKET *Packet = NetBufferAllocate(IP4_HEADROOM + IGMP_MESSAGE_SIZE);
  if (Packet == nullptr) {
    return nullptr;
  }
  // The room in front is reserved before the message is placed, so the IPv4 header can be added
  // later without moving it.
  NetBufferReserveHead(Packet, IP4_HEADROOM);
  auto *Igmp = reinterpret_cast<IGMP_HEAD *>(NetBufferAllocSpace(Packet, IGMP_MESSAGE_SIZE, FALSE));
  Igmp->Type = Type;
  Igmp->MaxRespTime = 0;
  Igmp->Checksum = 0;
  Igmp->Group = ByteSwap32(Group);
  Igmp->Checksum = UINT16(~NetBlockChecksum(reinterpret_cast<UINT8 *>(Igmp), IGMP_MESSAGE_SIZE));
  return Packet;
}
