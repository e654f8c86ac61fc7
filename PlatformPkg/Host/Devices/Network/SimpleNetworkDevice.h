// A network card as EFI_SIMPLE_NETWORK_PROTOCOL over a frame link, with the card's receive filters and
// multicast list applied to what the link brings, its media state from the link's carrier, and
// EFI_ADAPTER_INFORMATION_PROTOCOL for the media state.
#pragma once

#include <Uefi.h>

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "Devices/Common/BoundProtocol.h"
#include "Devices/Network/FrameLink.h"
#include "Protocol/AdapterInformation.h"
#include "Protocol/SimpleNetwork.h"

namespace hostfw::network {

class SimpleNetworkDevice {
 public:
  static constexpr UINT32 kMediaHeaderSize = 14;
  static constexpr UINT32 kMaxPacketSize = 1500;
  // A tagged frame of a full-sized VLAN packet is the longest the card takes in.
  static constexpr size_t kLongestFrame = kMediaHeaderSize + 4 + kMaxPacketSize;
  static constexpr size_t kShortestFrame = 60;

  SimpleNetworkDevice(std::unique_ptr<FrameLink> link, const std::array<UINT8, 6> &mac);
  SimpleNetworkDevice(const SimpleNetworkDevice &) = delete;
  SimpleNetworkDevice &operator=(const SimpleNetworkDevice &) = delete;

  // Makes the wait-for-packet event; bs stays in use for pool blocks handed to callers.
  EFI_STATUS attach(EFI_BOOT_SERVICES &bs);

  EFI_SIMPLE_NETWORK_PROTOCOL *protocol() { return &snp_.protocol; }
  EFI_ADAPTER_INFORMATION_PROTOCOL *adapterInformation() { return &aip_.protocol; }
  const EFI_SIMPLE_NETWORK_MODE &mode() const { return mode_; }

 private:
  static EFI_STATUS EFIAPI Start(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  static EFI_STATUS EFIAPI Stop(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  static EFI_STATUS EFIAPI Initialize(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN ExtraRx, UINTN ExtraTx);
  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ExtendedVerification);
  static EFI_STATUS EFIAPI Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL *This);
  static EFI_STATUS EFIAPI ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 Enable, UINT32 Disable,
                                          BOOLEAN ResetMCastFilter, UINTN MCastFilterCnt, EFI_MAC_ADDRESS *MCastFilter);
  static EFI_STATUS EFIAPI StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset, EFI_MAC_ADDRESS *New);
  static EFI_STATUS EFIAPI Statistics(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset, UINTN *StatisticsSize,
                                      EFI_NETWORK_STATISTICS *StatisticsTable);
  static EFI_STATUS EFIAPI MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN IPv6, EFI_IP_ADDRESS *IP,
                                        EFI_MAC_ADDRESS *MAC);
  static EFI_STATUS EFIAPI NvData(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN ReadWrite, UINTN Offset, UINTN BufferSize,
                                  VOID *Buffer);
  static EFI_STATUS EFIAPI GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 *InterruptStatus, VOID **TxBuf);
  static EFI_STATUS EFIAPI Transmit(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN HeaderSize, UINTN BufferSize, VOID *Buffer,
                                    EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr, UINT16 *Protocol);
  static EFI_STATUS EFIAPI Receive(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN *HeaderSize, UINTN *BufferSize,
                                   VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr, UINT16 *Protocol);
  static VOID EFIAPI WaitNotify(EFI_EVENT Event, VOID *Context);

  static EFI_STATUS EFIAPI GetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *This, EFI_GUID *InformationType,
                                          VOID **InformationBlock, UINTN *InformationBlockSize);
  static EFI_STATUS EFIAPI SetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *This, EFI_GUID *InformationType,
                                          VOID *InformationBlock, UINTN InformationBlockSize);
  static EFI_STATUS EFIAPI GetSupportedTypes(EFI_ADAPTER_INFORMATION_PROTOCOL *This, EFI_GUID **InfoTypesBuffer,
                                             UINTN *InfoTypesBufferCount);

  // EFI_SUCCESS when initialized; otherwise the status a member returns in the state the card is in.
  EFI_STATUS requireInitialized() const;
  // Whether the receive filters let a frame with this destination in.
  bool accepts(const UINT8 *destination) const;
  // Reads frames from the link until one passes the filters (it waits in pending_) or none is left.
  bool fetchPending();
  void refreshMedia();

  BoundProtocol<EFI_SIMPLE_NETWORK_PROTOCOL, SimpleNetworkDevice> snp_;
  BoundProtocol<EFI_ADAPTER_INFORMATION_PROTOCOL, SimpleNetworkDevice> aip_;
  EFI_SIMPLE_NETWORK_MODE mode_{};
  EFI_NETWORK_STATISTICS statistics_{};
  std::unique_ptr<FrameLink> link_;
  EFI_BOOT_SERVICES *bs_ = nullptr;
  std::vector<UINT8> scratch_ = std::vector<UINT8>(kLongestFrame);  // where frames land from the link
  std::vector<UINT8> pending_;                                      // a received frame not yet taken, when not empty
  std::deque<VOID *> recycled_;                                     // transmit buffers done with, for GetStatus
};

}  // namespace hostfw::network
