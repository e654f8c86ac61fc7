/*
 * Checks and builds the IPv4/UDP datagrams that carry DHCP messages, using nothing but the
 * caller's buffers. Parsing goes inwards, from the IPv4 header to UDP, the BOOTP fields and the
 * options, and each layer's lengths are checked before the next is read. The resulting view points
 * into the datagram, so it lasts only as long as that buffer. Building goes the other way and
 * shares the same checksum helpers.
 */
#include "Dhcp4Packet.h"

#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>

#include "ServiceDriver.h"

namespace {

struct FIND_CONTEXT {
  UINT8 Tag;
  CONST UINT8 *Found;
};

// Returning FALSE ends the walk at the first match, so of duplicate options the earliest is found.
BOOLEAN FindVisitor(VOID *Context, CONST UINT8 *Option) {
  auto *Find = static_cast<FIND_CONTEXT *>(Context);
  if (Option[0] == Find->Tag) {
    Find->Found = Option;
    return FALSE;
  }
  return TRUE;
}

// Adds the carries back in until 16 bits remain, then inverts. Over data that includes a correct
// checksum the result is 0: 0x1FFFE becomes 0xFFFF, which inverts to 0.
UINT16 Fold(UINT32 Sum) {
  while ((Sum >> 16) != 0) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return static_cast<UINT16>(~Sum);
}

// The folded checksum of a UDP datagram with its IPv4 pseudo-header: 0 when a checksum in it is right.
UINT16 UdpChecksum(CONST UINT8 *Source, CONST UINT8 *Destination, CONST UINT8 *Udp, UINT32 UdpLength) {
  UINT8 Pseudo[12] = {};
  CopyMem(Pseudo, Source, 4);
  CopyMem(Pseudo + 4, Destination, 4);
  Pseudo[9] = 17;
  NetWrite16(Pseudo + 10, static_cast<UINT16>(UdpLength));
  return Fold(Dhcp4Checksum(Udp, UdpLength, Dhcp4Checksum(Pseudo, sizeof Pseudo, 0)));
}

}  // namespace

BOOLEAN Dhcp4WalkOptions(IN CONST UINT8 *Options, IN UINT32 Length, IN DHCP4_OPTION_VISITOR Visit, IN VOID *Context) {
  UINT32 Offset = 0;
  while (Offset < Length) {
    const UINT8 Tag = Options[Offset];
    if (Tag == DHCP4_TAG_END) {
      return TRUE;
    }
    if (Tag == DHCP4_TAG_PAD) {
      Offset++;
      continue;
    }
    // The first test keeps the length byte itself in bounds before the second reads it. With the
    // four bytes 53 1 5 50, the option at 0 ends at 3, but the one at 3 would need a byte at 4, so
    // the walk fails.
    if (Offset + 2 > Length || Offset + 2u + Options[Offset + 1] > Length) {
      return FALSE;
    }
    if (Visit != nullptr && !Visit(Context, Options + Offset)) {
      return TRUE;
    }
    Offset += 2u + Options[Offset + 1];
  }
  // Running out exactly at Length is accepted, even without an end tag.
  return TRUE;
}

CONST UINT8 *Dhcp4FindOption(IN CONST UINT8 *Options, IN UINT32 Length, IN UINT8 Tag) {
  FIND_CONTEXT Find = {Tag, nullptr};
  return Dhcp4WalkOptions(Options, Length, FindVisitor, &Find) ? Find.Found : nullptr;
}

UINT32 Dhcp4Checksum(IN CONST UINT8 *Bytes, IN UINT32 Length, IN UINT32 Sum) {
  for (UINT32 Index = 0; Index + 1 < Length; Index += 2) {
    Sum += NetRead16(Bytes + Index);
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  // An odd last byte counts as a high byte, so only the final piece of a sum made in several calls
  // may have an odd length.
  if ((Length & 1) != 0) {
    Sum += static_cast<UINT32>(Bytes[Length - 1]) << 8;
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return Sum;
}

BOOLEAN Dhcp4ParseDatagram(IN CONST UINT8 *Datagram, IN UINT32 Length, OUT DHCP4_MESSAGE_VIEW *View) {
  if (Datagram == nullptr || Length < IP4_HEADER_SIZE || (Datagram[0] >> 4) != 4) {
    return FALSE;
  }
  const UINT32 HeaderLength = (Datagram[0] & 0x0F) * 4u;
  const UINT32 TotalLength = NetRead16(Datagram + 2);
  // The mask covers the more-fragments bit and the fragment offset but leaves out don't-fragment.
  // The checksum comes last because the earlier tests prove that the header lies within Length.
  if (HeaderLength < IP4_HEADER_SIZE || TotalLength < HeaderLength + UDP_HEADER_SIZE || TotalLength > Length ||
      (NetRead16(Datagram + 6) & 0x3FFF) != 0 || Datagram[9] != 17 ||
      Fold(Dhcp4Checksum(Datagram, HeaderLength, 0)) != 0) {
    return FALSE;  // not a whole UDP datagram: fragments are not for the client
  }
  CONST UINT8 *Udp = Datagram + HeaderLength;
  const UINT32 UdpLength = NetRead16(Udp + 4);
  // The minimum keeps the later subtractions from wrapping and the fixed fields readable.
  if (NetRead16(Udp + 2) != DHCP4_CLIENT_PORT || UdpLength < UDP_HEADER_SIZE + DHCP4_FIXED_SIZE ||
      UdpLength > TotalLength - HeaderLength) {
    return FALSE;
  }
  if (NetRead16(Udp + 6) != 0 && UdpChecksum(Datagram + 12, Datagram + 16, Udp, UdpLength) != 0) {
    return FALSE;  // a checksum of 0 means the sender gave none
  }
  CONST UINT8 *Message = Udp + UDP_HEADER_SIZE;
  const UINT32 MessageLength = UdpLength - UDP_HEADER_SIZE;
  if (Message[0] != 2 || Message[1] != 1 || Message[2] != 6 || UnalignedRead32(Message + 236) != DHCP4_MAGIC) {
    return FALSE;
  }
  View->Message = Message;
  View->Length = MessageLength;
  View->Options = Message + DHCP4_FIXED_SIZE;
  View->OptionsLength = MessageLength - DHCP4_FIXED_SIZE;
  // The whole list is walked first, since the search below stops at its match and would miss a
  // malformed option behind it.
  if (!Dhcp4WalkOptions(View->Options, View->OptionsLength, nullptr, nullptr)) {
    return FALSE;
  }
  CONST UINT8 *Type = Dhcp4FindOption(View->Options, View->OptionsLength, DHCP4_TAG_MSG_TYPE);
  View->Type = Type != nullptr && Type[1] == 1 ? Type[2] : 0;
  return TRUE;
}

// Buffer must have room for Length plus 28 bytes of headers, and that total must fit the 16-bit
// length fields.
UINT32 Dhcp4BuildDatagram(OUT UINT8 *Buffer, IN CONST UINT8 *Source, IN CONST UINT8 *Destination,
                          IN CONST UINT8 *Message, IN UINT32 Length, IN UINT16 Identification) {
  const UINT32 UdpLength = UDP_HEADER_SIZE + Length;
  const UINT32 Total = IP4_HEADER_SIZE + UdpLength;
  UINT8 *Ip = Buffer;
  ZeroMem(Ip, IP4_HEADER_SIZE);
  Ip[0] = 0x45;
  Ip[1] = 0x10;  // low delay, as clients ask for their configuration
  NetWrite16(Ip + 2, static_cast<UINT16>(Total));
  NetWrite16(Ip + 4, Identification);
  Ip[8] = 64;
  Ip[9] = 17;
  CopyMem(Ip + 12, Source, 4);
  CopyMem(Ip + 16, Destination, 4);
  // Computed while the checksum field is still zero from ZeroMem, and after every other header
  // field is set.
  NetWrite16(Ip + 10, Fold(Dhcp4Checksum(Ip, IP4_HEADER_SIZE, 0)));
  UINT8 *Udp = Ip + IP4_HEADER_SIZE;
  NetWrite16(Udp, DHCP4_CLIENT_PORT);
  NetWrite16(Udp + 2, DHCP4_SERVER_PORT);
  NetWrite16(Udp + 4, static_cast<UINT16>(UdpLength));
  NetWrite16(Udp + 6, 0);
  CopyMem(Udp + UDP_HEADER_SIZE, Message, Length);
  const UINT16 Sum = UdpChecksum(Source, Destination, Udp, UdpLength);
  NetWrite16(Udp + 6, Sum == 0 ? 0xFFFF : Sum);  // 0 would mean no checksum
  return Total;
}
