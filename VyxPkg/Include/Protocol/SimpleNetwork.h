// EFI_SIMPLE_NETWORK_PROTOCOL: raw frames in and out of one network interface.
#pragma once

#include "Uefi/UefiBaseType.h"

// An interface goes from stopped to started to initialized through Start and Initialize, and
// frames can move only in the last state; Shutdown and Stop lead back in that order. Transmit
// queues a buffer and GetStatus later hands it back, while Receive copies a waiting frame out.
// Mode points to a record of the state, addresses and filters, which callers read and the driver
// keeps up to date.
struct EFI_SIMPLE_NETWORK_PROTOCOL;

inline constexpr UINT64 EFI_SIMPLE_NETWORK_PROTOCOL_REVISION = 0x00010000;
// The fixed size of the filter array in the mode record, so changing it would move every field
// behind that array.
inline constexpr UINTN MAX_MCAST_FILTER_CNT = 16;

enum EFI_SIMPLE_NETWORK_STATE : UINT32 {
  EfiSimpleNetworkStopped = 0,
  EfiSimpleNetworkStarted,
  EfiSimpleNetworkInitialized,
  // A bound for checking, not a state an interface can be in.
  EfiSimpleNetworkMaxState,
};

// Receive filter bits, which combine: 0x05 takes unicast and broadcast frames. ReceiveFilterMask
// shows those the interface supports and ReceiveFilterSetting those switched on.
inline constexpr UINT32 EFI_SIMPLE_NETWORK_RECEIVE_UNICAST = 0x01;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST = 0x02;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST = 0x04;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS = 0x08;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST = 0x10;

// Interrupt bits reported by GetStatus. They reuse the values of the filter bits above, so the two
// sets must not be mixed.
inline constexpr UINT32 EFI_SIMPLE_NETWORK_RECEIVE_INTERRUPT = 0x01;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_TRANSMIT_INTERRUPT = 0x02;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_COMMAND_INTERRUPT = 0x04;
inline constexpr UINT32 EFI_SIMPLE_NETWORK_SOFTWARE_INTERRUPT = 0x08;

// Interface types (the ARP hardware types).
inline constexpr UINT8 NET_IFTYPE_ETHERNET = 0x01;

struct EFI_SIMPLE_NETWORK_MODE {
  UINT32 State;
  UINT32 HwAddressSize;
  // Bytes of the link header in front of the payload, 14 for Ethernet. MaxPacketSize does not
  // include it, so a frame buffer needs room for both.
  UINT32 MediaHeaderSize;
  UINT32 MaxPacketSize;
  UINT32 NvRamSize;
  UINT32 NvRamAccessSize;
  UINT32 ReceiveFilterMask;
  UINT32 ReceiveFilterSetting;
  // How many entries of MCastFilter the interface can use; MCastFilterCount tells how many are in
  // use now, and the entries beyond it mean nothing.
  UINT32 MaxMCastFilterCount;
  UINT32 MCastFilterCount;
  EFI_MAC_ADDRESS MCastFilter[MAX_MCAST_FILTER_CNT];
  // The address in use, which StationAddress can change; PermanentAddress keeps the one the
  // hardware came with.
  EFI_MAC_ADDRESS CurrentAddress;
  EFI_MAC_ADDRESS BroadcastAddress;
  EFI_MAC_ADDRESS PermanentAddress;
  UINT8 IfType;
  BOOLEAN MacAddressChangeable;
  BOOLEAN MultipleTxSupported;
  // MediaPresent has meaning only when this is true, so test it before reporting a missing cable.
  BOOLEAN MediaPresentSupported;
  BOOLEAN MediaPresent;
};
// Ten UINT32 fields come first: 10 * 4 = 40.
static_assert(OFFSET_OF(EFI_SIMPLE_NETWORK_MODE, MCastFilter) == 40);
// The 19 addresses are the 16 filters and the three single ones, 32 bytes each, so IfType is at 40
// + 608 = 648.
static_assert(OFFSET_OF(EFI_SIMPLE_NETWORK_MODE, IfType) == 40 + 19 * 32);
// The five one-byte fields at the end are padded to 8 to keep the 4-byte alignment, which gives
// 656 bytes in all.
static_assert(sizeof(EFI_SIMPLE_NETWORK_MODE) == 40 + 19 * 32 + 8);

// 26 counters of 8 bytes, 208 in all. A counter of all one bits is one that the interface does not
// keep.
struct EFI_NETWORK_STATISTICS {
  UINT64 RxTotalFrames;
  UINT64 RxGoodFrames;
  UINT64 RxUndersizeFrames;
  UINT64 RxOversizeFrames;
  UINT64 RxDroppedFrames;
  UINT64 RxUnicastFrames;
  UINT64 RxBroadcastFrames;
  UINT64 RxMulticastFrames;
  UINT64 RxCrcErrorFrames;
  UINT64 RxTotalBytes;
  UINT64 TxTotalFrames;
  UINT64 TxGoodFrames;
  UINT64 TxUndersizeFrames;
  UINT64 TxOversizeFrames;
  UINT64 TxDroppedFrames;
  UINT64 TxUnicastFrames;
  UINT64 TxBroadcastFrames;
  UINT64 TxMulticastFrames;
  UINT64 TxCrcErrorFrames;
  UINT64 TxTotalBytes;
  UINT64 Collisions;
  UINT64 UnsupportedProtocol;
  UINT64 RxDuplicatedFrames;
  UINT64 RxDecryptErrorFrames;
  UINT64 TxErrorFrames;
  UINT64 TxRetryFrames;
};

using EFI_SIMPLE_NETWORK_START = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This);
using EFI_SIMPLE_NETWORK_STOP = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This);
using EFI_SIMPLE_NETWORK_INITIALIZE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This,
                                                           IN UINTN ExtraRxBufferSize OPTIONAL,
                                                           IN UINTN ExtraTxBufferSize OPTIONAL);
using EFI_SIMPLE_NETWORK_RESET = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This,
                                                      IN BOOLEAN ExtendedVerification);
using EFI_SIMPLE_NETWORK_SHUTDOWN = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This);
using EFI_SIMPLE_NETWORK_RECEIVE_FILTERS = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This, IN UINT32 Enable,
                                                                IN UINT32 Disable, IN BOOLEAN ResetMCastFilter,
                                                                IN UINTN MCastFilterCnt OPTIONAL,
                                                                IN EFI_MAC_ADDRESS *MCastFilter OPTIONAL);
using EFI_SIMPLE_NETWORK_STATION_ADDRESS = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This, IN BOOLEAN Reset,
                                                                IN EFI_MAC_ADDRESS *New OPTIONAL);
using EFI_SIMPLE_NETWORK_STATISTICS = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This, IN BOOLEAN Reset,
                                                           IN OUT UINTN *StatisticsSize OPTIONAL,
                                                           OUT EFI_NETWORK_STATISTICS *StatisticsTable OPTIONAL);
using EFI_SIMPLE_NETWORK_MCAST_IP_TO_MAC = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This, IN BOOLEAN IPv6,
                                                                IN EFI_IP_ADDRESS *IP, OUT EFI_MAC_ADDRESS *MAC);
using EFI_SIMPLE_NETWORK_NVDATA = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This, IN BOOLEAN ReadWrite,
                                                       IN UINTN Offset, IN UINTN BufferSize, IN OUT VOID *Buffer);
using EFI_SIMPLE_NETWORK_GET_STATUS = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This,
                                                           OUT UINT32 *InterruptStatus OPTIONAL,
                                                           OUT VOID **TxBuf OPTIONAL);
using EFI_SIMPLE_NETWORK_TRANSMIT = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This, IN UINTN HeaderSize,
                                                         IN UINTN BufferSize, IN VOID *Buffer,
                                                         IN EFI_MAC_ADDRESS *SrcAddr OPTIONAL,
                                                         IN EFI_MAC_ADDRESS *DestAddr OPTIONAL,
                                                         IN UINT16 *Protocol OPTIONAL);
using EFI_SIMPLE_NETWORK_RECEIVE = EFI_STATUS(EFIAPI *)(IN EFI_SIMPLE_NETWORK_PROTOCOL *This,
                                                        OUT UINTN *HeaderSize OPTIONAL, IN OUT UINTN *BufferSize,
                                                        OUT VOID *Buffer, OUT EFI_MAC_ADDRESS *SrcAddr OPTIONAL,
                                                        OUT EFI_MAC_ADDRESS *DestAddr OPTIONAL,
                                                        OUT UINT16 *Protocol OPTIONAL);

struct EFI_SIMPLE_NETWORK_PROTOCOL {
  UINT64 Revision;
  EFI_SIMPLE_NETWORK_START Start;
  EFI_SIMPLE_NETWORK_STOP Stop;
  // Needs a started interface. The extra sizes are requests for more buffer memory, and zero
  // leaves the amount to the driver.
  EFI_SIMPLE_NETWORK_INITIALIZE Initialize;
  EFI_SIMPLE_NETWORK_RESET Reset;
  EFI_SIMPLE_NETWORK_SHUTDOWN Shutdown;
  // A bit set in both Enable and Disable ends up disabled.
  EFI_SIMPLE_NETWORK_RECEIVE_FILTERS ReceiveFilters;
  // With Reset true the permanent address is put back and New is not used.
  EFI_SIMPLE_NETWORK_STATION_ADDRESS StationAddress;
  // StatisticsSize is the table's size going in and the size available coming out, so a short
  // table gets only the first counters.
  EFI_SIMPLE_NETWORK_STATISTICS Statistics;
  EFI_SIMPLE_NETWORK_MCAST_IP_TO_MAC MCastIpToMac;
  // ReadWrite true reads and false writes. Offset and BufferSize must be multiples of
  // NvRamAccessSize.
  EFI_SIMPLE_NETWORK_NVDATA NvData;
  // Reading the interrupt status also clears it. TxBuf receives one finished transmit buffer, or
  // null when there is none, so call it repeatedly to get them all back.
  EFI_SIMPLE_NETWORK_GET_STATUS GetStatus;
  // Returns once the frame is queued, so the buffer must stay untouched until GetStatus returns
  // it. A HeaderSize of zero means the caller has already built the link header; otherwise it must
  // equal MediaHeaderSize, and DestAddr and Protocol are needed to fill the header in.
  EFI_SIMPLE_NETWORK_TRANSMIT Transmit;
  // Does not wait: EFI_NOT_READY means no frame has arrived. If the buffer is too small,
  // BufferSize returns the size needed.
  EFI_SIMPLE_NETWORK_RECEIVE Receive;
  EFI_EVENT WaitForPacket;
  EFI_SIMPLE_NETWORK_MODE *Mode;
};
// Revision takes 8 bytes, then come 13 calls and one event, so Mode is at 8 + 14 * 8 = 120 with
// 8-byte pointers.
static_assert(OFFSET_OF(EFI_SIMPLE_NETWORK_PROTOCOL, Mode) == 8 + 14 * sizeof(VOID *));

inline constinit EFI_GUID gEfiSimpleNetworkProtocolGuid = {
    0xa19832b9, 0xac25, 0x11d3, {0x9a, 0x2d, 0x00, 0x90, 0x27, 0x3f, 0xc1, 0x4d}};
