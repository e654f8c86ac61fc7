// DHCPv4 messages in IPv4/UDP datagrams, read and written apart from any device so that the parsers can be
// tested and fuzzed alone.
#pragma once

#include <Uefi.h>
#include <Protocol/Dhcp4.h>

inline constexpr UINT32 DHCP4_MAGIC = 0x63538263;  // 99.130.83.99 as the packet holds it
inline constexpr UINT32 DHCP4_FIXED_SIZE = sizeof(EFI_DHCP4_HEADER) + 4;
inline constexpr UINT16 DHCP4_SERVER_PORT = 67;
inline constexpr UINT16 DHCP4_CLIENT_PORT = 68;
inline constexpr UINT32 IP4_HEADER_SIZE = 20;
inline constexpr UINT32 UDP_HEADER_SIZE = 8;
// The longest message the client builds or keeps: a whole datagram of a 1500-byte link.
inline constexpr UINT32 DHCP4_MAX_MESSAGE = 1500 - IP4_HEADER_SIZE - UDP_HEADER_SIZE;

inline constexpr UINT8 DHCP4_TAG_PAD = 0;
inline constexpr UINT8 DHCP4_TAG_NETMASK = 1;
inline constexpr UINT8 DHCP4_TAG_ROUTER = 3;
inline constexpr UINT8 DHCP4_TAG_REQUEST_IP = 50;
inline constexpr UINT8 DHCP4_TAG_LEASE = 51;
inline constexpr UINT8 DHCP4_TAG_MSG_TYPE = 53;
inline constexpr UINT8 DHCP4_TAG_SERVER_ID = 54;
inline constexpr UINT8 DHCP4_TAG_PARA_LIST = 55;
inline constexpr UINT8 DHCP4_TAG_END = 255;

enum DHCP4_MESSAGE_TYPE : UINT8 {
  DHCP4_MSG_DISCOVER = 1,
  DHCP4_MSG_OFFER = 2,
  DHCP4_MSG_REQUEST = 3,
  DHCP4_MSG_DECLINE = 4,
  DHCP4_MSG_ACK = 5,
  DHCP4_MSG_NAK = 6,
  DHCP4_MSG_RELEASE = 7,
};

// Walks the options of a message body (the bytes after the magic cookie). FALSE when an option runs past
// the end; each option found goes to Visit (which may be NULL) until it returns FALSE.
using DHCP4_OPTION_VISITOR = BOOLEAN (*)(IN VOID *Context, IN CONST UINT8 *Option);
BOOLEAN Dhcp4WalkOptions(IN CONST UINT8 *Options, IN UINT32 Length, IN DHCP4_OPTION_VISITOR Visit, IN VOID *Context);
// The option with Tag (a pointer to its tag byte), or NULL; NULL too when the options are malformed.
CONST UINT8 *Dhcp4FindOption(IN CONST UINT8 *Options, IN UINT32 Length, IN UINT8 Tag);

// A DHCP message that came as a whole, unfragmented UDP datagram to port 68, with a valid IPv4 header
// checksum and a BOOTP reply with the magic cookie and well-formed options.
struct DHCP4_MESSAGE_VIEW {
  CONST UINT8 *Message;  // the BOOTP header
  UINT32 Length;         // of the message, to the end of its options
  CONST UINT8 *Options;
  UINT32 OptionsLength;
  UINT8 Type;  // option 53, 0 when absent
};
BOOLEAN Dhcp4ParseDatagram(IN CONST UINT8 *Datagram, IN UINT32 Length, OUT DHCP4_MESSAGE_VIEW *View);

// Wraps Message (Length bytes) in IPv4 and UDP headers from the client port to the server port, with both
// checksums, in Buffer; returns the datagram's length.
UINT32 Dhcp4BuildDatagram(OUT UINT8 *Buffer, IN CONST UINT8 *Source, IN CONST UINT8 *Destination,
                          IN CONST UINT8 *Message, IN UINT32 Length, IN UINT16 Identification);

// The ones' complement sum of the bytes (an odd last byte as the high byte of a word), not inverted.
UINT32 Dhcp4Checksum(IN CONST UINT8 *Bytes, IN UINT32 Length, IN UINT32 Sum);
