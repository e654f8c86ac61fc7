// frames: sends a frame of every payload size from 1 to 1500 bytes (EtherType 0x88B5), then counts the sizes
// that come back from the peer. echo COUNT: sends each frame of that type back to its sender, COUNT times,
// polling the card itself.
// mcast GROUP STATION: joins GROUP (with an IGMP report from STATION) and waits for a datagram to it, then
// leaves. media SECONDS: follows the media state.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AdapterInformation.h>
#include <Protocol/ManagedNetwork.h>

#include "NetProbeSupport.h"

namespace {

constexpr UINT16 kProbeType = 0x88B5;  // the local experimental EtherType
// The largest Ethernet payload, and also the size of the payload buffer in ProbeFrames.
constexpr UINT32 kLargest = 1500;
// Ethernet pads shorter payloads to 46 bytes, so smaller sizes can't come back as they were sent.
constexpr UINT32 kSmallestBack = 46;

// Token serves receives only, one at a time; Send makes its own, so a transmit doesn't disturb it.
struct MNP_CHILD {
  EFI_HANDLE Nic;
  EFI_HANDLE Handle;
  EFI_MANAGED_NETWORK_PROTOCOL *Mnp;
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token;
};

// Child is cleared first and filled step by step, so after a failure the fields still null show
// CloseChild what there is to release.
EFI_STATUS OpenChild(MNP_CHILD &Child, UINT16 Type, BOOLEAN Multicast) {
  Child = {};
  Child.Nic = ProbeFindHandle(&gEfiManagedNetworkServiceBindingProtocolGuid, 0);
  EFI_STATUS Status = Child.Nic == nullptr ? EFI_NOT_FOUND
                                           : ProbeCreateChild(Child.Nic, &gEfiManagedNetworkServiceBindingProtocolGuid,
                                                              &gEfiManagedNetworkProtocolGuid, &Child.Handle,
                                                              reinterpret_cast<VOID **>(&Child.Mnp));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_MANAGED_NETWORK_CONFIG_DATA Config = {};
  Config.ProtocolTypeFilter = Type;
  Config.EnableUnicastReceive = TRUE;
  Config.EnableBroadcastReceive = TRUE;
  Config.EnableMulticastReceive = Multicast;
  Status = Child.Mnp->Configure(Child.Mnp, &Config);
  if (!EFI_ERROR(Status)) {
    // No type and no notification: the event can be waited on and checked, which Next and
    // NextPolled rely on.
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Child.Token.Event);
  }
  return Status;
}

VOID CloseChild(MNP_CHILD &Child) {
  if (Child.Mnp != nullptr) {
    // Resetting the child ends a receive that is still pending and signals its event, so this
    // comes before the event is closed.
    Child.Mnp->Configure(Child.Mnp, nullptr);
  }
  if (Child.Token.Event != nullptr) {
    gBS->CloseEvent(Child.Token.Event);
  }
  if (Child.Handle != nullptr) {
    ProbeDestroyChild(Child.Nic, &gEfiManagedNetworkServiceBindingProtocolGuid, Child.Handle);
  }
}

// Sends one frame and waits up to a second for it to complete. To points at 6 bytes. The header
// length stays 0, so the service builds the Ethernet header.
EFI_STATUS Send(MNP_CHILD &Child, CONST UINT8 *To, UINT16 Type, VOID *Data, UINT32 Length) {
  EFI_MAC_ADDRESS Destination = {};
  CopyMem(Destination.Addr, To, 6);
  EFI_MANAGED_NETWORK_TRANSMIT_DATA TxData = {};
  TxData.DestinationAddress = &Destination;
  TxData.ProtocolType = Type;
  TxData.DataLength = Length;
  TxData.FragmentCount = 1;
  // The data is a single fragment, so its length equals DataLength. The service reads it in place,
  // and Data has to stay unchanged until the transmit completes.
  TxData.FragmentTable[0] = {Length, Data};
  EFI_MANAGED_NETWORK_COMPLETION_TOKEN Token = {};
  EFI_STATUS Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Token.Event);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Token.Packet.TxData = &TxData;
  Status = Child.Mnp->Transmit(Child.Mnp, &Token);
  if (!EFI_ERROR(Status)) {
    // The event only tells that the transmit ended; how it ended is in the token.
    Status = ProbeWait(Token.Event, 1000) ? Token.Status : EFI_TIMEOUT;
  }
  gBS->CloseEvent(Token.Event);
  return Status;
}

// The next frame for the child within Milliseconds, or NULL; the caller signals its recycle event.
EFI_MANAGED_NETWORK_RECEIVE_DATA *Next(MNP_CHILD &Child, UINTN Milliseconds) {
  Child.Token.Status = EFI_NOT_READY;
  if (EFI_ERROR(Child.Mnp->Receive(Child.Mnp, &Child.Token))) {
    return nullptr;
  }
  if (!ProbeWait(Child.Token.Event, Milliseconds)) {
    Child.Mnp->Cancel(Child.Mnp, &Child.Token);
    gBS->CheckEvent(Child.Token.Event);  // takes the cancel's signal, so the next wait waits
    return nullptr;
  }
  // A receive that completed with an error gives null as well, so callers can't tell it from a
  // time-out.
  return Child.Token.Status == EFI_SUCCESS ? Child.Token.Packet.RxData : nullptr;
}

// The next frame for the child, looked for by polling the card without pause (as a busy user of the service
// does) for at most Milliseconds, or NULL; the caller signals its recycle event.
EFI_MANAGED_NETWORK_RECEIVE_DATA *NextPolled(MNP_CHILD &Child, UINTN Milliseconds) {
  Child.Token.Status = EFI_NOT_READY;
  EFI_EVENT Deadline = nullptr;
  if (EFI_ERROR(Child.Mnp->Receive(Child.Mnp, &Child.Token)) ||
      EFI_ERROR(gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Deadline))) {
    return nullptr;
  }
  gBS->SetTimer(Deadline, TimerRelative, static_cast<UINT64>(Milliseconds) * 10000);
  BOOLEAN Done = FALSE;
  while (!Done && gBS->CheckEvent(Deadline) == EFI_NOT_READY) {
    // Has the service look at the card now instead of at its next background poll.
    Child.Mnp->Poll(Child.Mnp);
    // A successful CheckEvent also clears the signal, so the next receive starts with an
    // unsignaled event.
    Done = gBS->CheckEvent(Child.Token.Event) == EFI_SUCCESS;
  }
  gBS->CloseEvent(Deadline);
  if (!Done) {
    Child.Mnp->Cancel(Child.Mnp, &Child.Token);
    // Clears the signal that Cancel has just raised, as in Next.
    gBS->CheckEvent(Child.Token.Event);
    return nullptr;
  }
  return Child.Token.Status == EFI_SUCCESS ? Child.Token.Packet.RxData : nullptr;
}

// Makes a pattern that depends on the size, with the size itself in the first two bytes, high byte
// first. Size 300 gives 0x01, 0x2C, then 0x2E for index 2 (302 cut to a byte). Sizes 46 and 302
// would share the running pattern, but the leading bytes tell them apart. Payload needs room for
// at least one byte.
VOID Fill(UINT8 *Payload, UINT32 Size) {
  for (UINT32 Index = 0; Index < Size; Index++) {
    Payload[Index] = static_cast<UINT8>(Index + Size);
  }
  Payload[0] = static_cast<UINT8>(Size >> 8);
  if (Size > 1) {
    Payload[1] = static_cast<UINT8>(Size);
  }
}

// The Internet checksum: big-endian 16-bit words are summed, the carries folded back in and the
// result inverted. The checksum field must be zero beforehand. An odd last byte would be left out;
// the callers pass 24 and 8.
UINT16 Checksum(CONST UINT8 *Bytes, UINT32 Length) {
  UINT32 Sum = 0;
  for (UINT32 Index = 0; Index + 1 < Length; Index += 2) {
    Sum += static_cast<UINT32>(Bytes[Index] << 8 | Bytes[Index + 1]);
  }
  // One fold can carry again: 0x2FFFE becomes 0x10000, then 1, which inverts to 0xFFFE.
  while ((Sum >> 16) != 0) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return static_cast<UINT16>(~Sum);
}

// An IGMPv2 message (report 0x16, leave 0x17) in an IPv4 datagram with the router alert option.
EFI_STATUS SendIgmp(MNP_CHILD &Child, UINT8 Type, CONST EFI_IPv4_ADDRESS &Group, CONST EFI_IPv4_ADDRESS &Station,
                    CONST EFI_IPv4_ADDRESS &To) {
  // 0x46 is version 4 with a header of 6 words, 24 bytes, as the option takes the sixth. The total
  // of 32 adds the 8 bytes of IGMP. The time to live of 1 keeps it on the local network, and
  // protocol 2 is IGMP. The checksum at bytes 10 and 11 starts as zero.
  UINT8 Datagram[32] = {0x46, 0xC0, 0, 32, 0, 0, 0, 0, 1, 2};
  CopyMem(Datagram + 12, Station.Addr, 4);
  CopyMem(Datagram + 16, To.Addr, 4);
  const UINT8 RouterAlert[4] = {0x94, 0x04, 0, 0};
  CopyMem(Datagram + 20, RouterAlert, 4);
  // Taken after the addresses and the option are in place, since it covers all of them.
  const UINT16 HeaderSum = Checksum(Datagram, 24);
  Datagram[10] = static_cast<UINT8>(HeaderSum >> 8);
  Datagram[11] = static_cast<UINT8>(HeaderSum);
  UINT8 *Igmp = Datagram + 24;
  Igmp[0] = Type;
  CopyMem(Igmp + 4, Group.Addr, 4);
  const UINT16 IgmpSum = Checksum(Igmp, 8);
  Igmp[2] = static_cast<UINT8>(IgmpSum >> 8);
  Igmp[3] = static_cast<UINT8>(IgmpSum);
  EFI_IP_ADDRESS Ip = {};
  Ip.v4 = To;
  EFI_MAC_ADDRESS Mac;
  EFI_STATUS Status = Child.Mnp->McastIpToMac(Child.Mnp, FALSE, &Ip, &Mac);
  return EFI_ERROR(Status) ? Status : Send(Child, Mac.Addr, 0x0800, Datagram, sizeof Datagram);
}

}  // namespace

// Sends all the sizes first and only then reads the answers. Sizes that don't come back show in
// the printed counts, not in the status.
EFI_STATUS ProbeFrames(IN PROBE_ARGUMENTS *) {
  MNP_CHILD Child;
  EFI_STATUS Status = OpenChild(Child, kProbeType, FALSE);
  auto *Payload = static_cast<UINT8 *>(PoolAlloc(kLargest));
  // Indexed by the size itself, hence one entry more than the largest size.
  auto *Seen = static_cast<BOOLEAN *>(PoolAllocZero(kLargest + 1));
  if (Payload == nullptr || Seen == nullptr) {
    Status = EFI_OUT_OF_RESOURCES;
  }
  const UINT8 Broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (UINT32 Size = 1; !EFI_ERROR(Status) && Size <= kLargest; Size++) {
    Fill(Payload, Size);
    Status = Send(Child, Broadcast, kProbeType, Payload, Size);
  }
  if (!EFI_ERROR(Status)) {
    // A frame one byte over the largest payload must be refused.
    Status =
        Send(Child, Broadcast, kProbeType, Payload, kLargest + 1) == EFI_INVALID_PARAMETER ? EFI_SUCCESS : EFI_ABORTED;
  }
  PrintToConOut(u"frames: sent %d: %r\r\n", kLargest, Status);
  UINT32 Good = 0;
  UINT32 Bad = 0;
  // Done when each size from 46 to 1500 has come back once, 1455 in all. The limit of 6000 turns
  // ends the loop even if other frames keep arriving.
  for (UINTN Turn = 0; !EFI_ERROR(Status) && Turn < 4 * kLargest && Good < kLargest - kSmallestBack + 1; Turn++) {
    // Waits 10 s until the first good frame and 2 s for each one after it; a gap longer than that
    // ends the count.
    EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData = Next(Child, Good == 0 ? 10000 : 2000);
    if (RxData == nullptr) {
      break;
    }
    const UINT32 Size = RxData->DataLength;
    // Rebuilds what was sent from the received length alone, cut to the buffer's size.
    Fill(Payload, Size <= kLargest ? Size : kLargest);
    if (Size >= kSmallestBack && Size <= kLargest && !Seen[Size] &&
        CompareMem(RxData->PacketData, Payload, Size) == 0) {
      Seen[Size] = TRUE;
      Good++;
    } else {
      // Takes in repeated sizes, altered data and padded frames: a 10-byte payload returns as 46
      // bytes, but its first two bytes still say 10.
      Bad++;
    }
    // Gives the buffer back to the service, so it must come after the last use of RxData.
    gBS->SignalEvent(RxData->RecycleEvent);
  }
  if (!EFI_ERROR(Status)) {
    PrintToConOut(u"frames: received %d sizes, %d others\r\n", Good, Bad);
  }
  if (Payload != nullptr) {
    PoolFree(Payload);
  }
  if (Seen != nullptr) {
    PoolFree(Seen);
  }
  CloseChild(Child);
  return Status;
}

EFI_STATUS ProbeEcho(IN PROBE_ARGUMENTS *Arguments) {
  const UINTN Count = Arguments->Count == 2 ? StrDecimalToNative(Arguments->Words[1]) : 0;
  MNP_CHILD Child;
  EFI_STATUS Status = Count == 0 ? EFI_INVALID_PARAMETER : OpenChild(Child, kProbeType, FALSE);
  PrintToConOut(u"echo: ready: %r\r\n", Status);
  UINTN Echoed = 0;
  while (!EFI_ERROR(Status) && Echoed < Count) {
    // The 10 s apply to each frame, not to the whole run.
    EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData = NextPolled(Child, 10000);
    if (RxData == nullptr) {
      break;
    }
    UINT8 Sender[6];
    CopyMem(Sender, RxData->SourceAddress, sizeof Sender);
    // Sends straight from the receive buffer, with the length as received, so padding goes back as
    // data.
    Status = Send(Child, Sender, kProbeType, RxData->PacketData, RxData->DataLength);
    // Only after Send, which reads from this buffer.
    gBS->SignalEvent(RxData->RecycleEvent);
    Echoed++;
  }
  PrintToConOut(u"echo: %d frames\r\n", Echoed);
  CloseChild(Child);
  // A run that ended for lack of frames reports a time-out, even if some were echoed.
  return EFI_ERROR(Status) ? Status : (Echoed == Count ? EFI_SUCCESS : EFI_TIMEOUT);
}

// media SECONDS: reports each change of the media state, as a managed network child and the adapter
// information see it, for SECONDS.
EFI_STATUS ProbeMedia(IN PROBE_ARGUMENTS *Arguments) {
  const UINTN Seconds = Arguments->Count == 2 ? StrDecimalToNative(Arguments->Words[1]) : 0;
  MNP_CHILD Child;
  EFI_STATUS Status = Seconds == 0 ? EFI_INVALID_PARAMETER : OpenChild(Child, kProbeType, FALSE);
  EFI_ADAPTER_INFORMATION_PROTOCOL *Information = nullptr;
  if (!EFI_ERROR(Status)) {
    // Takes the first adapter information protocol in the system; it isn't looked up on the
    // child's card.
    Status = gBS->LocateProtocol(&gEfiAdapterInformationProtocolGuid, nullptr, reinterpret_cast<VOID **>(&Information));
  }
  // Equal to neither TRUE nor FALSE, so the first turn reports the state it finds.
  INTN Last = -1;
  // Ten turns a second with 100 ms of idling each: 3 seconds make 30 turns.
  for (UINTN Turn = 0; !EFI_ERROR(Status) && Turn < Seconds * 10; Turn++) {
    EFI_SIMPLE_NETWORK_MODE Mode;
    Status = Child.Mnp->GetModeData(Child.Mnp, nullptr, &Mode);
    VOID *Block = nullptr;
    UINTN Size = 0;
    if (!EFI_ERROR(Status)) {
      Status = Information->GetInformation(Information, &gEfiAdapterInfoMediaStateGuid, &Block, &Size);
    }
    if (!EFI_ERROR(Status)) {
      // Copied out first, because the block is allocated for the caller and freed on the next
      // line.
      const EFI_STATUS State = static_cast<EFI_ADAPTER_INFO_MEDIA_STATE *>(Block)->MediaState;
      PoolFree(Block);
      // The managed network's view alone decides what counts as a change; the adapter's state is
      // printed along with it.
      if (Mode.MediaPresent != Last) {
        PrintToConOut(u"media: %s, adapter says %r\r\n", Mode.MediaPresent ? u"present" : u"absent", State);
        Last = Mode.MediaPresent;
      }
      ProbeIdle(100);
    }
  }
  CloseChild(Child);
  return Status;
}

// Joins at two levels: Groups opens the card's filter for the group's Ethernet address, and the
// IGMP report tells the network about the membership. Only a datagram that arrives makes the
// result a success.
EFI_STATUS ProbeMulticast(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Group;
  EFI_IPv4_ADDRESS Station;
  if (Arguments->Count != 3 || !ProbeParseIp(Arguments->Words[1], &Group) ||
      !ProbeParseIp(Arguments->Words[2], &Station)) {
    return EFI_INVALID_PARAMETER;
  }
  MNP_CHILD Child;
  // IGMP and the awaited datagram both travel as IPv4, so the child takes that type, with
  // multicast receiving on.
  EFI_STATUS Status = OpenChild(Child, 0x0800, TRUE);
  EFI_MAC_ADDRESS Mac = {};
  if (!EFI_ERROR(Status)) {
    EFI_IP_ADDRESS Ip = {};
    Ip.v4 = Group;
    Status = Child.Mnp->McastIpToMac(Child.Mnp, FALSE, &Ip, &Mac);
  }
  if (!EFI_ERROR(Status)) {
    Status = Child.Mnp->Groups(Child.Mnp, TRUE, &Mac);
  }
  if (!EFI_ERROR(Status)) {
    // The second join is there for its answer, which is printed and doesn't affect the status.
    const EFI_STATUS Again = Child.Mnp->Groups(Child.Mnp, TRUE, &Mac);
    PrintToConOut(u"mcast: joining twice: %r\r\n", Again);
    Status = SendIgmp(Child, 0x16, Group, Station, Group);
  }
  PrintToConOut(u"mcast: joined %s: %r\r\n", Arguments->Words[1], Status);
  BOOLEAN Received = FALSE;
  // 200 turns of up to 100 ms wait about 20 s in all when nothing arrives.
  for (UINTN Turn = 0; !EFI_ERROR(Status) && !Received && Turn < 200; Turn++) {
    EFI_MANAGED_NETWORK_RECEIVE_DATA *RxData = Next(Child, 100);
    if (RxData == nullptr) {
      // Turns 9, 19, 29 and so on repeat the report if they were empty, about once a second on a
      // quiet network.
      if (Turn % 10 == 9) {
        SendIgmp(Child, 0x16, Group, Station, Group);  // as a member answers the querier
      }
      continue;
    }
    const UINT8 *Ip = static_cast<UINT8 *>(RxData->PacketData);
    // The length is checked before the header is read: 20 bytes is the shortest IPv4 header. Byte
    // 9 is the protocol, 17 for UDP, and the destination starts at byte 16. Other frames are
    // recycled and the wait goes on.
    if (RxData->MulticastFlag && RxData->DataLength >= 20 && Ip[9] == 17 && CompareMem(Ip + 16, Group.Addr, 4) == 0) {
      ProbePrintIp(u"mcast: received from ", Ip + 12);
      Received = TRUE;
    }
    gBS->SignalEvent(RxData->RecycleEvent);
  }
  if (!EFI_ERROR(Status)) {
    const EFI_IPv4_ADDRESS AllRouters = {{224, 0, 0, 2}};
    // A leave message goes to the all-routers group rather than to the group being left.
    SendIgmp(Child, 0x17, Group, Station, AllRouters);
    Status = Child.Mnp->Groups(Child.Mnp, FALSE, &Mac);
    // Leaves a second time just to print the answer; Status keeps the result of the first.
    PrintToConOut(u"mcast: left: %r, leaving again: %r\r\n", Status, Child.Mnp->Groups(Child.Mnp, FALSE, &Mac));
  }
  CloseChild(Child);
  return EFI_ERROR(Status) ? Status : (Received ? EFI_SUCCESS : EFI_TIMEOUT);
}
