// The DHCP4 service: one DHCP4_SERVICE per managed network service, with its own managed network child for
// IPv4 (configured only while a child runs the client), and DHCP4_INSTANCE children of which one at a time
// may hold the configuration and run the client state machine.
#pragma once

#include <Uefi.h>
#include <Protocol/Dhcp4.h>
#include <Protocol/DriverBinding.h>

#include "Dhcp4Packet.h"
#include "LinkedService.h"
#include "ServiceDriver.h"

inline constexpr UINT32 DHCP4_SERVICE_SIGNATURE = 0x44484353;   // "DHCS"
inline constexpr UINT32 DHCP4_INSTANCE_SIGNATURE = 0x44484349;  // "DHCI"

inline constexpr UINT64 DHCP4_TICK = 1000000;  // 100 ms in 100-ns units
inline constexpr UINT32 DHCP4_TICKS_PER_SECOND = 10;
inline constexpr UINT32 DHCP4_DEFAULT_TRIES = 4;
inline constexpr UINT32 DHCP4_DEFAULT_TIMEOUTS[DHCP4_DEFAULT_TRIES] = {4, 8, 16, 32};
inline constexpr UINT32 DHCP4_MAX_TRIES = 16;
// Offers kept while the callback asks to wait for more; later ones are refused.
inline constexpr UINTN DHCP4_MAX_OFFERS = 8;

struct DHCP4_INSTANCE;

struct DHCP4_SERVICE {
  LINKED_SERVICE Common;
  DHCP4_INSTANCE *Active;  // the child that holds the configuration
  UINT16 NextIdentification;
};

struct DHCP4_INSTANCE {
  LINKED_CHILD Common;
  EFI_DHCP4_PROTOCOL Protocol;
  EFI_DHCP4_STATE State;
  // The configuration, deep-copied: its option list and time-out arrays belong to the child.
  EFI_DHCP4_CONFIG_DATA Config;
  UINT32 DiscoverTimeouts[DHCP4_MAX_TRIES];
  UINT32 RequestTimeouts[DHCP4_MAX_TRIES];
  // The client's progress.
  UINT32 Xid;
  UINT32 Try;           // of the current phase
  UINT32 TicksLeft;     // before the current try times out
  UINT32 ElapsedTicks;  // since the client started, for the seconds field
  EFI_DHCP4_PACKET *Offers[DHCP4_MAX_OFFERS];
  UINTN OfferCount;
  EFI_DHCP4_PACKET *Selected;  // the offer being requested
  EFI_DHCP4_PACKET *Reply;     // the acknowledgement, once bound
  UINT8 ServerMac[6];
  EFI_EVENT CompletionEvent;
  EFI_STATUS Result;  // how the last Start ended, for a blocking Start
  BOOLEAN Finished;
  // What the lease gave.
  EFI_IPv4_ADDRESS ClientAddress;
  EFI_IPv4_ADDRESS ServerAddress;
  EFI_IPv4_ADDRESS RouterAddress;
  EFI_IPv4_ADDRESS SubnetMask;
  UINT32 LeaseTime;
};

extern CONST LINKED_SERVICE_CLASS gDhcp4Class;

inline DHCP4_INSTANCE *Dhcp4InstanceOf(EFI_DHCP4_PROTOCOL *Protocol) {
  return reinterpret_cast<DHCP4_INSTANCE *>(LinkedChildOf(Protocol, &gDhcp4Class));
}
inline DHCP4_SERVICE *Dhcp4ServiceOf(DHCP4_INSTANCE *Instance) {
  return reinterpret_cast<DHCP4_SERVICE *>(Instance->Common.Service);
}

// The protocol (Dhcp4Protocol.cpp).
VOID Dhcp4InitChild(IN LINKED_CHILD *Child);
// Stops the client and drops the child's configuration and packets.
VOID Dhcp4ResetInstance(IN DHCP4_INSTANCE *Instance);

// The client (Dhcp4Client.cpp).
EFI_STATUS Dhcp4StartClient(IN DHCP4_INSTANCE *Instance);
// Ends a run of the client with Result, signalling the completion event.
VOID Dhcp4FinishClient(IN DHCP4_INSTANCE *Instance, IN EFI_STATUS Result);
VOID Dhcp4DropPackets(IN DHCP4_INSTANCE *Instance);
VOID Dhcp4OnFrame(IN VOID *Context, IN EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData);
VOID EFIAPI Dhcp4Tick(IN EFI_EVENT Event, IN VOID *Context);
EFI_STATUS Dhcp4SendRelease(IN DHCP4_INSTANCE *Instance);
// A packet record of the protocol's form holding Length bytes of Message.
EFI_DHCP4_PACKET *Dhcp4NewPacket(IN CONST UINT8 *Message, IN UINT32 Length);
// The options of a packet record, after the magic cookie.
UINT32 Dhcp4PacketOptions(IN EFI_DHCP4_PACKET *Packet, OUT CONST UINT8 **Options);
