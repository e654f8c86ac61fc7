// EFI_DHCP4_PROTOCOL and its service binding: a DHCPv4 client per controller.
#pragma once

#include "Protocol/ServiceBinding.h"

// Lets a caller lease an IPv4 address and talk to DHCP servers through function tables that the
// firmware fills in. The service binding found on a controller creates a child, and the child's
// handle carries the client protocol. Configure comes first, then Start moves the client through
// its states until it is bound, and GetModeData reads the lease. Messages travel as packets whose
// header and options keep the wire layout behind two bookkeeping words, and the configured
// callback sees them on the way.
struct EFI_DHCP4_PROTOCOL;

enum EFI_DHCP4_STATE : UINT32 {
  Dhcp4Stopped = 0,
  Dhcp4Init,
  Dhcp4Selecting,
  Dhcp4Requesting,
  Dhcp4Bound,
  Dhcp4Renewing,
  Dhcp4Rebinding,
  Dhcp4InitReboot,
  Dhcp4Rebooting,
};

// Counts on from 1, unlike the states, so Dhcp4Fail is 12 and a zero matches no event.
enum EFI_DHCP4_EVENT : UINT32 {
  Dhcp4SendDiscover = 0x01,
  Dhcp4RcvdOffer,
  Dhcp4SelectOffer,
  Dhcp4SendRequest,
  Dhcp4RcvdAck,
  Dhcp4RcvdNak,
  Dhcp4SendDecline,
  Dhcp4BoundCompleted,
  Dhcp4EnterRenewing,
  Dhcp4EnterRebinding,
  Dhcp4AddressLost,
  Dhcp4Fail,
};

#pragma pack(push, 1)
// An option takes 2 + Length bytes, because Length leaves out OpCode and itself. Data[1] only
// marks where the bytes begin: a 4-byte address makes a 6-byte record although sizeof gives 3.
struct EFI_DHCP4_PACKET_OPTION {
  UINT8 OpCode;
  UINT8 Length;
  UINT8 Data[1];
};

// Mirrors the fixed part of a DHCP message, so fields wider than a byte are in network byte order
// and need swapping on a little-endian processor.
struct EFI_DHCP4_HEADER {
  UINT8 OpCode;
  UINT8 HwType;
  UINT8 HwAddrLen;
  UINT8 Hops;
  UINT32 Xid;
  UINT16 Seconds;
  UINT16 Reserved;
  EFI_IPv4_ADDRESS ClientAddr;
  EFI_IPv4_ADDRESS YourAddr;
  EFI_IPv4_ADDRESS ServerAddr;
  EFI_IPv4_ADDRESS GatewayAddr;
  UINT8 ClientHwAddr[16];
  CHAR8 ServerName[64];
  CHAR8 BootFileName[128];
};
// 4 single bytes, 4 for Xid, 2 + 2, four addresses of 4, then 16 + 64 + 128 make 236. Padding or a
// changed field would shift what is read from the wire.
static_assert(sizeof(EFI_DHCP4_HEADER) == 236);

// Size is the room of the whole record, Length the bytes of Dhcp4 in use.
struct EFI_DHCP4_PACKET {
  UINT32 Size;
  UINT32 Length;
  struct {
    EFI_DHCP4_HEADER Header;
    UINT32 Magik;
    // Start of the option bytes, which run past the end of the struct. Length counts from Header,
    // so the options in use take Length - 240 bytes.
    UINT8 Option[1];
  } Dhcp4;
};
#pragma pack(pop)
// Size and Length take 8 bytes, then the 236-byte header and the 4-byte Magik come before the
// first option.
static_assert(OFFSET_OF(EFI_DHCP4_PACKET, Dhcp4.Option) == 8 + 240);

using EFI_DHCP4_CALLBACK = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This, IN VOID *Context,
                                                IN EFI_DHCP4_STATE CurrentState, IN EFI_DHCP4_EVENT Dhcp4Event,
                                                IN EFI_DHCP4_PACKET *Packet OPTIONAL,
                                                OUT EFI_DHCP4_PACKET **NewPacket OPTIONAL);

// The two timeout arrays hold one wait in seconds for each try, so their lengths must match the
// try counts.
struct EFI_DHCP4_CONFIG_DATA {
  UINT32 DiscoverTryCount;
  UINT32 *DiscoverTimeout;
  UINT32 RequestTryCount;
  UINT32 *RequestTimeout;
  EFI_IPv4_ADDRESS ClientAddress;
  EFI_DHCP4_CALLBACK Dhcp4Callback;
  VOID *CallbackContext;
  UINT32 OptionCount;
  // Array of OptionCount pointers rather than of records, since options differ in length and could
  // not be indexed in a flat array.
  EFI_DHCP4_PACKET_OPTION **OptionList;
};

struct EFI_DHCP4_MODE_DATA {
  EFI_DHCP4_STATE State;
  EFI_DHCP4_CONFIG_DATA ConfigData;
  EFI_IPv4_ADDRESS ClientAddress;
  EFI_MAC_ADDRESS ClientMacAddress;
  EFI_IPv4_ADDRESS ServerAddress;
  EFI_IPv4_ADDRESS RouterAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT32 LeaseTime;
  // The reply that gave the lease; options without a field of their own here have to be looked up
  // in it, for example with Parse.
  EFI_DHCP4_PACKET *ReplyPacket;
};

struct EFI_DHCP4_LISTEN_POINT {
  EFI_IPv4_ADDRESS ListenAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT16 ListenPort;
};

// Describes one exchange outside the lease process. With a CompletionEvent the call returns early,
// so the token and what it points to must stay valid until the event is signalled.
struct EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN {
  EFI_STATUS Status;
  EFI_EVENT CompletionEvent;
  EFI_IPv4_ADDRESS RemoteAddress;
  UINT16 RemotePort;
  EFI_IPv4_ADDRESS GatewayAddress;
  UINT32 ListenPointCount;
  EFI_DHCP4_LISTEN_POINT *ListenPoints;
  UINT32 TimeoutValue;
  EFI_DHCP4_PACKET *Packet;
  UINT32 ResponseCount;
  // Replies can be longer than the declared struct, so plain indexing such as ResponseList[1] does
  // not in general reach the second one.
  EFI_DHCP4_PACKET *ResponseList;
};

using EFI_DHCP4_GET_MODE_DATA = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This,
                                                     OUT EFI_DHCP4_MODE_DATA *Dhcp4ModeData);
using EFI_DHCP4_CONFIGURE = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This,
                                                 IN EFI_DHCP4_CONFIG_DATA *Dhcp4CfgData OPTIONAL);
using EFI_DHCP4_START = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This, IN EFI_EVENT CompletionEvent OPTIONAL);
using EFI_DHCP4_RENEW_REBIND = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This, IN BOOLEAN RebindRequest,
                                                    IN EFI_EVENT CompletionEvent OPTIONAL);
using EFI_DHCP4_RELEASE = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This);
using EFI_DHCP4_STOP = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This);
using EFI_DHCP4_BUILD = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This, IN EFI_DHCP4_PACKET *SeedPacket,
                                             IN UINT32 DeleteCount, IN UINT8 *DeleteList OPTIONAL,
                                             IN UINT32 AppendCount, IN EFI_DHCP4_PACKET_OPTION *AppendList[] OPTIONAL,
                                             OUT EFI_DHCP4_PACKET **NewPacket);
using EFI_DHCP4_TRANSMIT_RECEIVE = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This,
                                                        IN EFI_DHCP4_TRANSMIT_RECEIVE_TOKEN *Token);
using EFI_DHCP4_PARSE = EFI_STATUS(EFIAPI *)(IN EFI_DHCP4_PROTOCOL *This, IN EFI_DHCP4_PACKET *Packet,
                                             IN OUT UINT32 *OptionCount,
                                             OUT EFI_DHCP4_PACKET_OPTION *PacketOptionList[] OPTIONAL);

struct EFI_DHCP4_PROTOCOL {
  EFI_DHCP4_GET_MODE_DATA GetModeData;
  // Passing NULL for the configuration gives up this child's hold on the client, so that another
  // child can configure it.
  EFI_DHCP4_CONFIGURE Configure;
  // Without an event the call blocks until the client is bound or has failed; with one it returns
  // at once and the outcome is read through GetModeData.
  EFI_DHCP4_START Start;
  EFI_DHCP4_RENEW_REBIND RenewRebind;
  EFI_DHCP4_RELEASE Release;
  EFI_DHCP4_STOP Stop;
  // Copies the seed packet while dropping and adding options, leaving the seed as it was. The new
  // packet comes from pool and is the caller's to free.
  EFI_DHCP4_BUILD Build;
  EFI_DHCP4_TRANSMIT_RECEIVE TransmitReceive;
  // Usually called twice: a count that is too small yields EFI_BUFFER_TOO_SMALL and the number
  // needed. The pointers then lead into the packet itself, so it must outlive them.
  EFI_DHCP4_PARSE Parse;
};

// Looked up on the controller's handle to create children; gEfiDhcp4ProtocolGuid is then opened on
// the child's handle.
inline constinit EFI_GUID gEfiDhcp4ServiceBindingProtocolGuid = {
    0x9d9a39d8, 0xbd42, 0x4a73, {0xa4, 0xd5, 0x8e, 0xe9, 0x4b, 0xe1, 0x13, 0x80}};
inline constinit EFI_GUID gEfiDhcp4ProtocolGuid = {
    0x8a219718, 0x4ef5, 0x4761, {0x91, 0xc8, 0xc0, 0xf0, 0x4b, 0xda, 0x9e, 0x56}};
