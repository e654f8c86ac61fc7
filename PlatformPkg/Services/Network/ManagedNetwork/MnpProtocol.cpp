// EFI_MANAGED_NETWORK_PROTOCOL on each child. Members run at TPL_CALLBACK; transmits finish before Transmit
// returns, receives when a frame for the child arrives.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "MnpImpl.h"
#include "ServiceDriver.h"

namespace {

// Tries to take back a sent buffer from the card before giving up on it.
constexpr UINTN kRecycleTries = 1000;

// Either output may be null. The data is filled in even for a child that is not configured, which
// is told so by EFI_NOT_STARTED; after a reset its configuration reads as zeros.
EFI_STATUS EFIAPI GetModeData(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData,
                              EFI_SIMPLE_NETWORK_MODE *SnpModeData) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  TplGuard Guard(TPL_CALLBACK);
  if (MnpConfigData != nullptr) {
    *MnpConfigData = Instance->Config;
  }
  if (SnpModeData != nullptr) {
    EFI_SIMPLE_NETWORK_PROTOCOL *Snp = Instance->Service->Device->Snp;
    Snp->GetStatus(Snp, nullptr, nullptr);  // brings the media state up to date
    *SnpModeData = *Snp->Mode;
  }
  return Instance->Configured ? EFI_SUCCESS : EFI_NOT_STARTED;
}

// Null resets the child, anything else replaces its configuration. Both ways the card's filters
// are worked out again, since they combine what all configured children ask for, and the result of
// that is what the caller gets.
EFI_STATUS EFIAPI Configure(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfigData) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  {
    TplGuard Guard(TPL_CALLBACK);
    if (MnpConfigData == nullptr) {
      MnpResetInstance(Instance);
    } else {
      // A configured child keeps its waiting tokens and frames: only a reset flushes them.
      Instance->Config = *MnpConfigData;
      Instance->Configured = TRUE;
    }
  }
  const EFI_STATUS Status = MnpUpdateFilters(Instance->Service->Device);
  // Dispatched after the guard has ended. The DPC service runs only calls at or above the current
  // level, so inside the guard those queued at TPL_APPLICATION would stay behind.
  MnpDispatchDpcs();
  return Status;
}

// Works out the address by arithmetic alone, without the card. The output is zeroed first because
// an Ethernet address fills only 6 bytes of EFI_MAC_ADDRESS.
EFI_STATUS EFIAPI McastIpToMac(EFI_MANAGED_NETWORK_PROTOCOL *This, BOOLEAN Ipv6Flag, EFI_IP_ADDRESS *IpAddress,
                               EFI_MAC_ADDRESS *MacAddress) {
  if (This == nullptr || IpAddress == nullptr || MacAddress == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  ZeroMem(MacAddress, sizeof(EFI_MAC_ADDRESS));
  if (Ipv6Flag) {
    const UINT8 *Address = IpAddress->v6.Addr;
    if (Address[0] != 0xFF) {
      return EFI_INVALID_PARAMETER;
    }
    // The last four address bytes follow 33:33, so ff02::1:ff12:3456 becomes 33:33:ff:12:34:56.
    const UINT8 Mac[6] = {0x33, 0x33, Address[12], Address[13], Address[14], Address[15]};
    CopyMem(MacAddress->Addr, Mac, sizeof Mac);
    return EFI_SUCCESS;
  }
  const UINT8 *Address = IpAddress->v4.Addr;
  if ((Address[0] & 0xF0) != 0xE0) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 Mac[6] = {0x01, 0x00, 0x5E, static_cast<UINT8>(Address[1] & 0x7F), Address[2], Address[3]};
  CopyMem(MacAddress->Addr, Mac, sizeof Mac);
  return EFI_SUCCESS;
}

// Joins one group, leaves one, or with a null address leaves them all. An address given must have
// the group bit set, and the child must have multicast reception enabled.
EFI_STATUS EFIAPI Groups(EFI_MANAGED_NETWORK_PROTOCOL *This, BOOLEAN JoinFlag, EFI_MAC_ADDRESS *MacAddress) {
  if (This == nullptr || (JoinFlag && MacAddress == nullptr) ||
      (MacAddress != nullptr && (MacAddress->Addr[0] & 0x01) == 0)) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  if (!Instance->Config.EnableMulticastReceive) {
    return EFI_INVALID_PARAMETER;
  }
  {
    TplGuard Guard(TPL_CALLBACK);
    if (JoinFlag) {
      if (MnpFindGroup(Instance, MacAddress->Addr) != nullptr) {
        return EFI_ALREADY_STARTED;
      }
      auto *Group = static_cast<MNP_GROUP *>(PoolAllocZero(sizeof(MNP_GROUP)));
      if (Group == nullptr) {
        return EFI_OUT_OF_RESOURCES;
      }
      CopyMem(Group->Address.Addr, MacAddress->Addr, ETHER_ADDRESS_SIZE);
      InsertEntryAtTail(&Instance->Groups, &Group->Link);
    } else if (MacAddress != nullptr) {
      MNP_GROUP *Group = MnpFindGroup(Instance, MacAddress->Addr);
      if (Group == nullptr) {
        return EFI_NOT_FOUND;
      }
      RemoveListEntry(&Group->Link);
      PoolFree(Group);
    } else {
      FOR_EACH_LINK_SAFE(Link, Next, &Instance->Groups) {
        RemoveListEntry(Link);
        PoolFree(RecordOf<MNP_GROUP>(Link));
      }
    }
  }
  // Reached only when the list was handled without error; the early returns above leave the card's
  // filters as they were.
  return MnpUpdateFilters(Instance->Service->Device);
}

// The frame in the device's transmit buffer: header (built, or the caller's with a VLAN tag put in), then
// the fragments. 0 when the request does not describe a frame the card can send.
UINT32 BuildFrame(MNP_INSTANCE *Instance, EFI_MANAGED_NETWORK_TRANSMIT_DATA *TxData) {
  MNP_SERVICE *Service = Instance->Service;
  MNP_DEVICE *Device = Service->Device;
  EFI_SIMPLE_NETWORK_MODE *Mode = Device->Snp->Mode;
  // The header is either absent, and then a destination is required, or a full 14-byte Ethernet
  // header at the start of the fragments. DataLength leaves the header out, so it is compared with
  // the packet size alone.
  if (TxData->FragmentCount == 0 || TxData->DataLength > Mode->MaxPacketSize ||
      (TxData->HeaderLength != 0 && TxData->HeaderLength != ETHER_HEADER_SIZE) ||
      (TxData->HeaderLength == 0 && TxData->DestinationAddress == nullptr)) {
    return 0;
  }
  // 64 bits wide, because the sum of many 32-bit fragment lengths could wrap and pass the
  // comparison below.
  UINT64 Total = 0;
  for (UINT16 Index = 0; Index < TxData->FragmentCount; Index++) {
    const EFI_MANAGED_NETWORK_FRAGMENT_DATA &Fragment = TxData->FragmentTable[Index];
    if (Fragment.FragmentLength == 0 || Fragment.FragmentBuffer == nullptr) {
      return 0;
    }
    Total += Fragment.FragmentLength;
  }
  // The later copies rely on this equality: it keeps the fragments within the announced size, and
  // it guarantees enough bytes for the header loop, which does not check FragmentCount.
  if (Total != static_cast<UINT64>(TxData->HeaderLength) + TxData->DataLength) {
    return 0;
  }
  UINT8 *Frame = Device->TxBuffer;
  UINT8 CallerHeader[ETHER_HEADER_SIZE];
  UINT32 Skip = TxData->HeaderLength;  // bytes of the fragments that make the caller's header
  if (Skip != 0) {
    UINT32 Copied = 0;
    // The header may be spread over fragments: with lengths 10 and 104 it takes 10 bytes from the
    // first and 4 from the second.
    for (UINT16 Index = 0; Copied < Skip; Index++) {
      const EFI_MANAGED_NETWORK_FRAGMENT_DATA &Fragment = TxData->FragmentTable[Index];
      const UINT32 Take = Fragment.FragmentLength < Skip - Copied ? Fragment.FragmentLength : Skip - Copied;
      CopyMem(CallerHeader + Copied, Fragment.FragmentBuffer, Take);
      Copied += Take;
    }
  }
  const UINT8 *Destination = Skip != 0 ? CallerHeader : TxData->DestinationAddress->Addr;
  // The caller's header wins, then the source address given in the request, then the card's
  // current address.
  const UINT8 *Source = Skip != 0                          ? CallerHeader + ETHER_ADDRESS_SIZE
                        : TxData->SourceAddress != nullptr ? TxData->SourceAddress->Addr
                                                           : Mode->CurrentAddress.Addr;
  const UINT16 EtherType = Skip != 0 ? NetRead16(CallerHeader + 12) : TxData->ProtocolType;
  UINT32 Length = MnpWriteHeader(Frame, Destination, Source, EtherType, Service->VlanId, Service->Priority);
  for (UINT16 Index = 0; Index < TxData->FragmentCount; Index++) {
    const EFI_MANAGED_NETWORK_FRAGMENT_DATA &Fragment = TxData->FragmentTable[Index];
    // Steps over the header bytes already used. With fragments of 10 and 104 and a 14-byte header,
    // the first adds nothing and the second adds its last 100 bytes.
    const UINT32 Take = Fragment.FragmentLength < Skip ? Fragment.FragmentLength : Skip;
    Skip -= Take;
    CopyMem(Frame + Length, static_cast<UINT8 *>(Fragment.FragmentBuffer) + Take, Fragment.FragmentLength - Take);
    Length += Fragment.FragmentLength - Take;
  }
  return Length;
}

// Sends the frame and waits for the card to give the buffer back, so that the next frame may use it.
EFI_STATUS SendFrame(MNP_DEVICE *Device, UINT32 Length) {
  EFI_SIMPLE_NETWORK_PROTOCOL *Snp = Device->Snp;
  // A header size of 0 tells the card that the buffer already starts with a complete media header.
  EFI_STATUS Status = Snp->Transmit(Snp, 0, Length, Device->TxBuffer, nullptr, nullptr, nullptr);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  for (UINTN Try = 0; Try < kRecycleTries; Try++) {
    VOID *Sent = nullptr;
    Status = Snp->GetStatus(Snp, nullptr, &Sent);
    // GetStatus hands back one transmitted buffer at a time, or null when there is none yet, so it
    // is asked again until ours appears, an error comes or the tries run out.
    if (EFI_ERROR(Status) || Sent == Device->TxBuffer) {
      return Status;
    }
  }
  return EFI_TIMEOUT;
}

// A request that is refused returns an error and leaves the token unsignalled. Once the frame is
// built the call returns EFI_SUCCESS, and the outcome of sending is found in Token->Status.
EFI_STATUS EFIAPI Transmit(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->Event == nullptr || Token->Packet.TxData == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  MNP_DEVICE *Device = Instance->Service->Device;
  EFI_STATUS Status;
  {
    // Building and sending share one guard because all children of the device use the same
    // transmit buffer.
    TplGuard Guard(TPL_CALLBACK);
    const UINT32 Length = BuildFrame(Instance, Token->Packet.TxData);
    if (Length == 0) {
      return EFI_INVALID_PARAMETER;
    }
    Status = SendFrame(Device, Length);
    // Stored before the signal, since the event's notification may read it straight away.
    Token->Status = Status;
    gBS->SignalEvent(Token->Event);
  }
  MnpDispatchDpcs();
  return EFI_SUCCESS;
}

// A different token with the same event counts as waiting too, as its completion could not be told
// from the other's.
BOOLEAN IsWaiting(MNP_INSTANCE *Instance, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  for (UINTN Index = 0; Index < Instance->RxTokenCount; Index++) {
    if (Instance->RxTokens[Index] == Token || Instance->RxTokens[Index]->Event == Token->Event) {
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS EFIAPI Receive(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  {
    TplGuard Guard(TPL_CALLBACK);
    if (!Instance->Configured) {
      return EFI_NOT_STARTED;
    }
    if (IsWaiting(Instance, Token)) {
      return EFI_ACCESS_DENIED;
    }
    if (Instance->RxTokenCount == MNP_MAX_RX_TOKENS) {
      return EFI_OUT_OF_RESOURCES;
    }
    // The token joins the end of the array first, so that a frame already kept for the child can
    // complete it at once.
    Instance->RxTokens[Instance->RxTokenCount++] = Token;
    MnpCompleteReceives(Instance);
  }
  MnpDispatchDpcs();
  return EFI_SUCCESS;
}

// Completes waiting tokens (all of them, or the one named) as aborted.
BOOLEAN AbortTokens(MNP_INSTANCE *Instance, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Only) {
  BOOLEAN Found = FALSE;
  UINTN Kept = 0;
  for (UINTN Index = 0; Index < Instance->RxTokenCount; Index++) {
    EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token = Instance->RxTokens[Index];
    if (Only != nullptr && Token != Only) {
      // Tokens that stay are moved down over the gap in their old order: with A, B and C waiting
      // and B named, A keeps slot 0, C moves to slot 1 and the count becomes 2.
      Instance->RxTokens[Kept++] = Token;
      continue;
    }
    Found = TRUE;
    Token->Status = EFI_ABORTED;
    gBS->SignalEvent(Token->Event);
  }
  Instance->RxTokenCount = Kept;
  return Found;
}

// A null token aborts all waiting receives. Transmits need no cancelling, as they are finished
// before Transmit returns.
EFI_STATUS EFIAPI Cancel(EFI_MANAGED_NETWORK_PROTOCOL *This, EFI_MANAGED_NETWORK_COMPLETION_TOKEN *Token) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  BOOLEAN Found;
  {
    TplGuard Guard(TPL_CALLBACK);
    if (!Instance->Configured) {
      return EFI_NOT_STARTED;
    }
    Found = AbortTokens(Instance, Token);
  }
  // The canceller may rely on the completions' deferred work having run when Cancel returns.
  MnpDispatchDpcs();
  // Cancelling everything succeeds even when nothing was waiting; a named token that is not
  // waiting, perhaps because it has completed already, gives EFI_NOT_FOUND.
  return Found || Token == nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Polls the whole device, so frames for other children and VLANs are taken from the card as well.
EFI_STATUS EFIAPI Poll(EFI_MANAGED_NETWORK_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_INSTANCE *Instance = MNP_INSTANCE_FROM_PROTOCOL(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  {
    TplGuard Guard(TPL_CALLBACK);
    MnpPollDevice(Instance->Service->Device);
  }
  MnpDispatchDpcs();
  return EFI_SUCCESS;
}

}  // namespace

// Filled by position, so the order must match the members of EFI_MANAGED_NETWORK_PROTOCOL.
VOID MnpInitializeProtocol(OUT EFI_MANAGED_NETWORK_PROTOCOL *Protocol) {
  *Protocol = {GetModeData, Configure, McastIpToMac, Groups, Transmit, Receive, Cancel, Poll};
}

// Touches neither the card's filters nor the deferred calls: Configure follows it with
// MnpUpdateFilters and MnpDispatchDpcs. Frames the child still holds, on its Outstanding list, are
// not dropped here.
VOID MnpResetInstance(IN MNP_INSTANCE *Instance) {
  AbortTokens(Instance, nullptr);
  FOR_EACH_LINK_SAFE(Link, Next, &Instance->Queued) {
    MnpFreeDelivery(RecordOf<MNP_DELIVERY>(Link));
  }
  Instance->QueuedCount = 0;
  FOR_EACH_LINK_SAFE(Link, Next, &Instance->Groups) {
    RemoveListEntry(Link);
    PoolFree(RecordOf<MNP_GROUP>(Link));
  }
  Instance->Configured = FALSE;
  ZeroMem(&Instance->Config, sizeof Instance->Config);
}
