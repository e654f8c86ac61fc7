// The TCP4 driver's records: a service per controller with IPv4, and a child per connection, each child
// over an IPv4 child of its own.
#pragma once

#include <Uefi.h>
#include <Library/BaseLib.h>
#include <Protocol/DevicePath.h>
#include <Protocol/Tcp4.h>

#include "TcpConnection.h"

inline constexpr UINT32 TCP4_SERVICE_SIGNATURE = 0x54435053;   // "TCPS"
inline constexpr UINT32 TCP4_INSTANCE_SIGNATURE = 0x54435049;  // "TCPI"
inline constexpr UINT64 TCP4_TICK = 100000;                    // 10 ms in 100-ns units
inline constexpr UINT32 TCP4_TICK_MS = 10;
inline constexpr UINT32 TCP4_TOKENS = 32;    // pending of each kind per child
inline constexpr UINT32 TCP4_TX_SLOTS = 64;  // segments handed to IPv4 and not yet sent
inline constexpr UINT32 TCP4_SEND_SIZE = 256 * 1024;
inline constexpr UINT32 TCP4_RECEIVE_SIZE = 256 * 1024;
inline constexpr UINT32 TCP4_MIN_QUEUE = 4096;
inline constexpr UINT32 TCP4_MAX_QUEUE = 4 * 1024 * 1024;
inline constexpr UINT32 TCP4_CONNECT_RETRIES = 5;  // SYN after 1, 2, 4, 8 and 8 s: a refusal comes sooner
inline constexpr UINT32 TCP4_DATA_RETRIES = 10;

struct TCP4_SERVICE {
  UINT32 Signature;
  EFI_HANDLE Controller;
  EFI_HANDLE ImageHandle;
  EFI_SERVICE_BINDING_PROTOCOL ServiceBinding;
  EFI_EVENT Timer;
  UINT64 Now;  // milliseconds of ticks
  UINT16 NextPort;
  EFI_LIST_ENTRY Children;
};

// A segment on its way through IPv4.
struct TCP4_TX_SLOT {
  EFI_IP4_COMPLETION_TOKEN Token;
  EFI_IP4_TRANSMIT_DATA TxData;
  BOOLEAN Busy;
  UINT8 Bytes[TCP_MAX_HEADER_SIZE + 1500];
};

// A pending token and how much of it is done.
struct TCP4_PENDING {
  EFI_TCP4_IO_TOKEN *Token;
  UINT32 Done;
};

struct TCP4_QUEUE {
  TCP4_PENDING Items[TCP4_TOKENS];
  UINT32 Count;
};

struct TCP4_INSTANCE {
  UINT32 Signature;
  EFI_LIST_ENTRY Link;
  TCP4_SERVICE *Service;
  EFI_HANDLE Handle;
  EFI_TCP4_PROTOCOL Protocol;
  BOOLEAN Destroying;
  EFI_HANDLE Ip4Handle;
  EFI_IP4_PROTOCOL *Ip4;
  BOOLEAN Configured;
  EFI_TCP4_CONFIG_DATA Config;
  EFI_IP4_COMPLETION_TOKEN Ip4Rx;
  TCP4_TX_SLOT *Slots;  // TCP4_TX_SLOTS of them while configured
  EFI_TCP4_CONNECTION_TOKEN *ConnectToken;
  EFI_TCP4_CLOSE_TOKEN *CloseToken;
  TCP4_QUEUE Transmits;
  TCP4_QUEUE Receives;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;  // installed on Handle once connected
  TCP_CONNECTION Connection;
};

inline TCP4_INSTANCE *Tcp4InstanceOf(EFI_TCP4_PROTOCOL *Protocol) {
  return reinterpret_cast<TCP4_INSTANCE *>(reinterpret_cast<UINT8 *>(Protocol) - OFFSET_OF(TCP4_INSTANCE, Protocol));
}

extern CONST EFI_TCP4_PROTOCOL gTcp4ProtocolTemplate;

// Opening and closing a child's IPv4 child, configured for its addresses.
EFI_STATUS Tcp4OpenIp(IN TCP4_INSTANCE *Instance, IN CONST EFI_TCP4_CONFIG_DATA *Config);
VOID Tcp4CloseIp(IN TCP4_INSTANCE *Instance);
// Moves the child's tokens along after anything changed: completes what is done, feeds the send queue,
// fills receives, and sends what the connection owes.
VOID Tcp4Progress(IN TCP4_INSTANCE *Instance);
// Completes every pending token of the child with Status.
VOID Tcp4FlushTokens(IN TCP4_INSTANCE *Instance, IN EFI_STATUS Status);
// The tick: timers of every child of the service.
VOID EFIAPI Tcp4Tick(IN EFI_EVENT Event, IN VOID *Context);
// Takes the child back to unconfigured (a connection still up is reset).
VOID Tcp4Unconfigure(IN TCP4_INSTANCE *Instance);
