/*
 * Presents a frame link to UEFI callers as a network card: the static protocol members find their
 * card from This, check its state and work on it. A caller goes through Start, Initialize and
 * ReceiveFilters before frames arrive, since the filter setting begins at zero and lets nothing
 * in; Shutdown and Stop lead back. Incoming frames pass from the link through scratch_ and the
 * filters into the single slot pending_, which Receive empties and which GetStatus and the wait
 * event merely look at. Outgoing frames go to the link at once, and their buffers queue in
 * recycled_ until GetStatus hands them back.
 */
#include "Devices/Network/SimpleNetworkDevice.h"

#include <algorithm>
#include <cstring>

namespace hostfw::network {

namespace {

// Transmit buffers not yet taken back through GetStatus, as a card's ring holds them.
constexpr size_t kTransmitRing = 64;
// Frames the filters may drop in one call before it reports that nothing waits.
constexpr int kFramesPerFetch = 64;
// Shown to callers in mode_ and used from there by ReceiveFilters to refuse unknown bits; a bit
// added here also needs a case in accepts.
constexpr UINT32 kFilterMask = EFI_SIMPLE_NETWORK_RECEIVE_UNICAST | EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST |
                               EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST | EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS |
                               EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST;

// EFI_MAC_ADDRESS has room for 32 bytes, of which an Ethernet address fills the first 6.
bool SameMac(const UINT8 *a, const EFI_MAC_ADDRESS &b) {
  return std::memcmp(a, b.Addr, 6) == 0;
}

}  // namespace

// The link must not be null, because refreshMedia asks it for its carrier before the constructor
// ends.
SimpleNetworkDevice::SimpleNetworkDevice(std::unique_ptr<FrameLink> link, const std::array<UINT8, 6> &mac)
    : link_(std::move(link)) {
  snp_.owner = this;
  // The entries are positional, in the order of the protocol's fields. The null one is
  // WaitForPacket, which attach fills in. Callers keep pointers to this table and to mode_, so the
  // card must stay at its address.
  snp_.protocol = EFI_SIMPLE_NETWORK_PROTOCOL{EFI_SIMPLE_NETWORK_PROTOCOL_REVISION,
                                              Start,
                                              Stop,
                                              Initialize,
                                              Reset,
                                              Shutdown,
                                              ReceiveFilters,
                                              StationAddress,
                                              Statistics,
                                              MCastIpToMac,
                                              NvData,
                                              GetStatus,
                                              Transmit,
                                              Receive,
                                              nullptr,
                                              &mode_};
  aip_.owner = this;
  aip_.protocol = EFI_ADAPTER_INFORMATION_PROTOCOL{GetInformation, SetInformation, GetSupportedTypes};
  mode_.State = EfiSimpleNetworkStopped;
  mode_.HwAddressSize = 6;
  mode_.MediaHeaderSize = kMediaHeaderSize;
  mode_.MaxPacketSize = kMaxPacketSize;
  mode_.ReceiveFilterMask = kFilterMask;
  mode_.MaxMCastFilterCount = MAX_MCAST_FILTER_CNT;
  std::copy(mac.begin(), mac.end(), mode_.CurrentAddress.Addr);
  std::copy(mac.begin(), mac.end(), mode_.PermanentAddress.Addr);
  std::fill_n(mode_.BroadcastAddress.Addr, 6, 0xFF);
  mode_.IfType = NET_IFTYPE_ETHERNET;
  mode_.MediaPresentSupported = TRUE;
  refreshMedia();
}

// Has to run before the wait event or the adapter information members are used, as those work
// through bs_. The card is the event's context, so it must outlive the event.
EFI_STATUS SimpleNetworkDevice::attach(EFI_BOOT_SERVICES &bs) {
  bs_ = &bs;
  return bs.CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitNotify, this, &snp_.protocol.WaitForPacket);
}

void SimpleNetworkDevice::refreshMedia() {
  mode_.MediaPresent = link_->carrier() ? TRUE : FALSE;
}

// A card that is started but not initialized falls to the default, which keeps it apart from a
// stopped one.
EFI_STATUS SimpleNetworkDevice::requireInitialized() const {
  switch (mode_.State) {
    case EfiSimpleNetworkInitialized:
      return EFI_SUCCESS;
    case EfiSimpleNetworkStopped:
      return EFI_NOT_STARTED;
    default:
      return EFI_DEVICE_ERROR;
  }
}

// Broadcast is tested before multicast because FF:FF:FF:FF:FF:FF also has the group bit set and
// would otherwise be judged by the multicast list.
bool SimpleNetworkDevice::accepts(const UINT8 *destination) const {
  const UINT32 setting = mode_.ReceiveFilterSetting;
  if ((setting & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS) != 0) {
    return true;
  }
  if (SameMac(destination, mode_.BroadcastAddress)) {
    return (setting & EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST) != 0;
  }
  // The lowest bit of the first byte marks a group address: 01:00:5E:00:00:FB has it,
  // 52:54:00:12:34:56 does not.
  if ((destination[0] & 0x01) != 0) {
    if ((setting & EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST) != 0) {
      return true;
    }
    // With a count of 0 the range is empty, so the multicast bit alone lets no group frame in.
    const EFI_MAC_ADDRESS *end = mode_.MCastFilter + mode_.MCastFilterCount;
    return (setting & EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST) != 0 &&
           std::any_of(mode_.MCastFilter, end,
                       [&](const EFI_MAC_ADDRESS &group) { return SameMac(destination, group); });
  }
  return (setting & EFI_SIMPLE_NETWORK_RECEIVE_UNICAST) != 0 && SameMac(destination, mode_.CurrentAddress);
}

// A frame already waiting is kept and the link left alone, so GetStatus and the wait event can ask
// repeatedly before Receive without losing a frame.
bool SimpleNetworkDevice::fetchPending() {
  if (!pending_.empty()) {
    return true;
  }
  std::vector<UINT8> &frame = scratch_;
  // The bound keeps a stream of unwanted frames from holding the caller here. After 64 drops the
  // answer is false although more may wait, and the next call goes on from there.
  for (int tries = 0; tries < kFramesPerFetch; ++tries) {
    size_t whole = 0;
    const size_t got = link_->receive(frame.data(), frame.size(), &whole);
    if (whole == 0) {
      return false;
    }
    ++statistics_.RxTotalFrames;
    statistics_.RxTotalBytes += whole;
    // Less than a header cannot be filtered, and Receive reads bytes 0 to 13 of the pending frame
    // without a check of its own.
    if (whole < kMediaHeaderSize) {
      ++statistics_.RxUndersizeFrames;
      continue;
    }
    // scratch_ holds 1518 bytes (14 + 4 + 1500): a frame of 1519 gives got 1518 and is dropped
    // instead of being passed on cut short.
    if (whole > got) {
      ++statistics_.RxOversizeFrames;
      continue;
    }
    if (!accepts(frame.data())) {
      ++statistics_.RxDroppedFrames;
      continue;
    }
    ++statistics_.RxGoodFrames;
    if (SameMac(frame.data(), mode_.BroadcastAddress)) {
      ++statistics_.RxBroadcastFrames;
    } else if ((frame[0] & 0x01) != 0) {
      ++statistics_.RxMulticastFrames;
    } else {
      ++statistics_.RxUnicastFrames;
    }
    pending_.assign(frame.begin(), frame.begin() + std::ptrdiff_t(got));
    return true;
  }
  return false;
}

EFI_STATUS EFIAPI SimpleNetworkDevice::Start(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (card.mode_.State != EfiSimpleNetworkStopped) {
    return EFI_ALREADY_STARTED;
  }
  card.mode_.State = EfiSimpleNetworkStarted;
  return EFI_SUCCESS;
}

// An initialized card has to go through Shutdown first and gets EFI_DEVICE_ERROR here, so Stop has
// no pending frame or queued buffer to drop.
EFI_STATUS EFIAPI SimpleNetworkDevice::Stop(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (card.mode_.State != EfiSimpleNetworkStarted) {
    return card.mode_.State == EfiSimpleNetworkStopped ? EFI_NOT_STARTED : EFI_DEVICE_ERROR;
  }
  card.mode_.State = EfiSimpleNetworkStopped;
  return EFI_SUCCESS;
}

// The extra buffer sizes are ignored. The filter setting is still 0 afterwards, so ReceiveFilters
// has to follow.
EFI_STATUS EFIAPI SimpleNetworkDevice::Initialize(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN, UINTN) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (card.mode_.State != EfiSimpleNetworkStarted) {
    return card.mode_.State == EfiSimpleNetworkStopped ? EFI_NOT_STARTED : EFI_DEVICE_ERROR;
  }
  card.mode_.State = EfiSimpleNetworkInitialized;
  card.refreshMedia();
  return EFI_SUCCESS;
}

// Drops the waiting frame but keeps the filters, the counters and the buffers queued for
// GetStatus.
EFI_STATUS EFIAPI SimpleNetworkDevice::Reset(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  card.pending_.clear();
  return EFI_SUCCESS;
}

// Goes back to started, not stopped, so Initialize may follow directly. The filters have to be set
// again, and buffers still in recycled_ are no longer reported by GetStatus; the counters stay.
EFI_STATUS EFIAPI SimpleNetworkDevice::Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  card.mode_.State = EfiSimpleNetworkStarted;
  card.mode_.ReceiveFilterSetting = 0;
  card.mode_.MCastFilterCount = 0;
  card.pending_.clear();
  card.recycled_.clear();
  return EFI_SUCCESS;
}

// Checks the arguments before changing anything, so a refused call leaves the filters as they
// were.
EFI_STATUS EFIAPI SimpleNetworkDevice::ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 Enable, UINT32 Disable,
                                                      BOOLEAN ResetMCastFilter, UINTN MCastFilterCnt,
                                                      EFI_MAC_ADDRESS *MCastFilter) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  EFI_SIMPLE_NETWORK_MODE &mode = card.mode_;
  if (((Enable | Disable) & ~mode.ReceiveFilterMask) != 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The list is looked at when no reset is asked; a count of 0 without a reset keeps the current
  // list.
  if (!ResetMCastFilter && MCastFilterCnt != 0) {
    if (MCastFilter == nullptr || MCastFilterCnt > mode.MaxMCastFilterCount) {
      return EFI_INVALID_PARAMETER;
    }
    for (UINTN index = 0; index < MCastFilterCnt; ++index) {
      if ((MCastFilter[index].Addr[0] & 0x01) == 0) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  // Disable wins over Enable: with a setting of 0x01, Enable 0x04 and Disable 0x05 leave 0.
  mode.ReceiveFilterSetting = (mode.ReceiveFilterSetting | Enable) & ~Disable;
  if (ResetMCastFilter) {
    mode.MCastFilterCount = 0;
    // The bit goes with the list, even when Enable asked for it in this same call.
    mode.ReceiveFilterSetting &= ~EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST;
  } else if (MCastFilterCnt != 0) {
    std::copy_n(MCastFilter, MCastFilterCnt, mode.MCastFilter);
    mode.MCastFilterCount = UINT32(MCastFilterCnt);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimpleNetworkDevice::StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN, EFI_MAC_ADDRESS *) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS status = decltype(snp_)::From(This).requireInitialized();
  return EFI_ERROR(status) ? status : EFI_UNSUPPORTED;  // the address is fixed by the command line
}

EFI_STATUS EFIAPI SimpleNetworkDevice::Statistics(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN Reset,
                                                  UINTN *StatisticsSize, EFI_NETWORK_STATISTICS *StatisticsTable) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  EFI_STATUS status = EFI_SUCCESS;
  if (StatisticsSize != nullptr) {
    // A null table counts as too small a buffer, so a caller can ask for the size first; the size
    // needed is written back either way.
    if (*StatisticsSize < sizeof card.statistics_ || StatisticsTable == nullptr) {
      status = EFI_BUFFER_TOO_SMALL;
    } else {
      *StatisticsTable = card.statistics_;
    }
    *StatisticsSize = sizeof card.statistics_;
  } else if (!Reset) {
    return EFI_INVALID_PARAMETER;
  }
  // A failed copy must not clear the counters, or they would be lost before the caller had seen
  // them.
  if (Reset && !EFI_ERROR(status)) {
    card.statistics_ = {};
  }
  return status;
}

EFI_STATUS EFIAPI SimpleNetworkDevice::MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN IPv6, EFI_IP_ADDRESS *IP,
                                                    EFI_MAC_ADDRESS *MAC) {
  if (This == nullptr || IP == nullptr || MAC == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (const EFI_STATUS status = decltype(snp_)::From(This).requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  *MAC = {};
  if (IPv6) {
    const UINT8 *address = IP->v6.Addr;
    if (address[0] != 0xFF) {
      return EFI_INVALID_PARAMETER;
    }
    // The last four address bytes follow 33:33, so ff02::1:2 gives 33:33:00:01:00:02.
    const UINT8 mac[6] = {0x33, 0x33, address[12], address[13], address[14], address[15]};
    std::copy_n(mac, 6, MAC->Addr);
    return EFI_SUCCESS;
  }
  const UINT8 *address = IP->v4.Addr;
  if ((address[0] & 0xF0) != 0xE0) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 mac[6] = {0x01, 0x00, 0x5E, UINT8(address[1] & 0x7F), address[2], address[3]};
  std::copy_n(mac, 6, MAC->Addr);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimpleNetworkDevice::NvData(EFI_SIMPLE_NETWORK_PROTOCOL *This, BOOLEAN, UINTN, UINTN, VOID *) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const EFI_STATUS status = decltype(snp_)::From(This).requireInitialized();
  return EFI_ERROR(status) ? status : EFI_UNSUPPORTED;  // NvRamSize is 0: the card keeps nothing
}

EFI_STATUS EFIAPI SimpleNetworkDevice::GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINT32 *InterruptStatus,
                                                 VOID **TxBuf) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  card.refreshMedia();
  if (InterruptStatus != nullptr) {
    *InterruptStatus = 0;
    if (card.fetchPending()) {
      *InterruptStatus |= EFI_SIMPLE_NETWORK_RECEIVE_INTERRUPT;
    }
    // Read before the pop below, so the call that takes the last buffer still reports the transmit
    // interrupt. One buffer leaves per call, oldest first.
    if (!card.recycled_.empty()) {
      *InterruptStatus |= EFI_SIMPLE_NETWORK_TRANSMIT_INTERRUPT;
    }
  }
  if (TxBuf != nullptr) {
    *TxBuf = nullptr;
    if (!card.recycled_.empty()) {
      *TxBuf = card.recycled_.front();
      card.recycled_.pop_front();
    }
  }
  return EFI_SUCCESS;
}

// BufferSize covers the header too, so it lies between 14 and 1518. After success the caller gets
// Buffer back through GetStatus.
EFI_STATUS EFIAPI SimpleNetworkDevice::Transmit(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN HeaderSize, UINTN BufferSize,
                                                VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr,
                                                UINT16 *Protocol) {
  if (This == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  // A HeaderSize of 0 means the caller has written the header already; otherwise it is built
  // below, and a null SrcAddr stands for the card's own address.
  if (HeaderSize != 0 && (HeaderSize != kMediaHeaderSize || DestAddr == nullptr || Protocol == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  if (BufferSize < kMediaHeaderSize) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (BufferSize > kLongestFrame) {
    return EFI_INVALID_PARAMETER;
  }
  // Each frame sent adds an entry, so a caller who does not collect buffers through GetStatus is
  // stopped after 64. The test comes before the buffer is touched, so the same call can be
  // repeated.
  if (card.recycled_.size() >= kTransmitRing) {
    return EFI_NOT_READY;
  }
  auto *bytes = static_cast<UINT8 *>(Buffer);
  if (HeaderSize != 0) {
    std::copy_n(DestAddr->Addr, 6, bytes);
    std::copy_n((SrcAddr != nullptr ? SrcAddr : &card.mode_.CurrentAddress)->Addr, 6, bytes + 6);
    bytes[12] = UINT8(*Protocol >> 8);
    bytes[13] = UINT8(*Protocol);
  }
  // The card pads a short frame to the least length the medium carries.
  std::array<UINT8, kShortestFrame> padded{};
  const UINT8 *frame = bytes;
  size_t length = BufferSize;
  // The padding goes into a local copy because the caller's buffer may end at BufferSize: a
  // 42-byte ARP frame gets 18 zero bytes.
  if (length < kShortestFrame) {
    std::copy_n(bytes, length, padded.begin());
    frame = padded.data();
    length = kShortestFrame;
  }
  ++card.statistics_.TxTotalFrames;
  // A frame the link refuses is not queued, so GetStatus does not report its buffer.
  if (!card.link_->transmit(frame, length)) {
    ++card.statistics_.TxDroppedFrames;
    return EFI_DEVICE_ERROR;
  }
  ++card.statistics_.TxGoodFrames;
  card.statistics_.TxTotalBytes += length;
  card.recycled_.push_back(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimpleNetworkDevice::Receive(EFI_SIMPLE_NETWORK_PROTOCOL *This, UINTN *HeaderSize, UINTN *BufferSize,
                                               VOID *Buffer, EFI_MAC_ADDRESS *SrcAddr, EFI_MAC_ADDRESS *DestAddr,
                                               UINT16 *Protocol) {
  if (This == nullptr || BufferSize == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  SimpleNetworkDevice &card = decltype(snp_)::From(This);
  if (const EFI_STATUS status = card.requireInitialized(); EFI_ERROR(status)) {
    return status;
  }
  if (!card.fetchPending()) {
    return EFI_NOT_READY;
  }
  const std::vector<UINT8> &frame = card.pending_;
  if (*BufferSize < frame.size()) {
    *BufferSize = frame.size();  // the frame stays for a larger buffer
    return EFI_BUFFER_TOO_SMALL;
  }
  std::copy(frame.begin(), frame.end(), static_cast<UINT8 *>(Buffer));
  *BufferSize = frame.size();
  if (HeaderSize != nullptr) {
    *HeaderSize = kMediaHeaderSize;
  }
  if (DestAddr != nullptr) {
    *DestAddr = {};
    std::copy_n(frame.data(), 6, DestAddr->Addr);
  }
  if (SrcAddr != nullptr) {
    *SrcAddr = {};
    std::copy_n(frame.data() + 6, 6, SrcAddr->Addr);
  }
  if (Protocol != nullptr) {
    *Protocol = UINT16(frame[12] << 8 | frame[13]);
  }
  // Frees the slot so that the next fetchPending reads the link again; frame refers to pending_,
  // so this comes last.
  card.pending_.clear();
  return EFI_SUCCESS;
}

// Runs when the wait event is checked or waited on. The state is tested first so that a card not
// yet initialized takes nothing from the link.
VOID EFIAPI SimpleNetworkDevice::WaitNotify(EFI_EVENT Event, VOID *Context) {
  auto &card = *static_cast<SimpleNetworkDevice *>(Context);
  if (card.mode_.State == EfiSimpleNetworkInitialized && card.fetchPending()) {
    card.bs_->SignalEvent(Event);
  }
}

// The block comes from boot services pool and passes to the caller, who frees it. The carrier is
// asked afresh for each answer.
EFI_STATUS EFIAPI SimpleNetworkDevice::GetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *This, EFI_GUID *InformationType,
                                                      VOID **InformationBlock, UINTN *InformationBlockSize) {
  if (This == nullptr || InformationType == nullptr || InformationBlock == nullptr || InformationBlockSize == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (std::memcmp(InformationType, &gEfiAdapterInfoMediaStateGuid, sizeof(EFI_GUID)) != 0) {
    return EFI_UNSUPPORTED;
  }
  SimpleNetworkDevice &card = decltype(aip_)::From(This);
  VOID *block = nullptr;
  if (EFI_ERROR(card.bs_->AllocatePool(EfiBootServicesData, sizeof(EFI_ADAPTER_INFO_MEDIA_STATE), &block))) {
    return EFI_OUT_OF_RESOURCES;
  }
  card.refreshMedia();
  static_cast<EFI_ADAPTER_INFO_MEDIA_STATE *>(block)->MediaState = card.mode_.MediaPresent ? EFI_SUCCESS : EFI_NO_MEDIA;
  *InformationBlock = block;
  *InformationBlockSize = sizeof(EFI_ADAPTER_INFO_MEDIA_STATE);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SimpleNetworkDevice::SetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *This, EFI_GUID *InformationType,
                                                      VOID *InformationBlock, UINTN) {
  if (This == nullptr || InformationType == nullptr || InformationBlock == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The media state is the link's to tell, never the caller's to set.
  return std::memcmp(InformationType, &gEfiAdapterInfoMediaStateGuid, sizeof(EFI_GUID)) == 0 ? EFI_WRITE_PROTECTED
                                                                                             : EFI_UNSUPPORTED;
}

// The list holds the one GUID GetInformation answers to; a type added there needs a larger block
// and count here.
EFI_STATUS EFIAPI SimpleNetworkDevice::GetSupportedTypes(EFI_ADAPTER_INFORMATION_PROTOCOL *This,
                                                         EFI_GUID **InfoTypesBuffer, UINTN *InfoTypesBufferCount) {
  if (This == nullptr || InfoTypesBuffer == nullptr || InfoTypesBufferCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VOID *types = nullptr;
  if (EFI_ERROR(decltype(aip_)::From(This).bs_->AllocatePool(EfiBootServicesData, sizeof(EFI_GUID), &types))) {
    return EFI_OUT_OF_RESOURCES;
  }
  *static_cast<EFI_GUID *>(types) = gEfiAdapterInfoMediaStateGuid;
  *InfoTypesBuffer = static_cast<EFI_GUID *>(types);
  *InfoTypesBufferCount = 1;
  return EFI_SUCCESS;
}

}  // namespace hostfw::network
