// A probe of the IPv4 driver over the firmware's network services: "Ip4Probe STATION MASK PEER COUNT SIZE
// SECONDS" sets a static address through the configuration protocol (STATION "dhcp": the DHCP policy, and
// the lease it brings; "kept": whatever the stored configuration gave the driver), sends COUNT echo requests of SIZE
// data bytes to PEER through an IPv4 child and reports the replies, then stays up SECONDS for the peer's pings.
// "Ip4Probe groups|redirect|raw|release|serve|hold ..." run the commands of the files named so.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Ip4Config2.h>

#include "Ip4ProbeSupport.h"

// Sets up addressing, pings a peer through an IPv4 child and stays resident for a while, or hands
// the command line to one of the named commands. The entry point reads the words and picks the
// command, with the plain ping run as the fallback. That run configures the card, opens an ICMP
// child, sends its echo requests one at a time and tears the child down before it idles. Opening a
// child and pinging are also offered to the other commands, and both expect the card to have its
// address already.
EFI_STATUS EFIAPI Ip4ProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// The Internet checksum over big-endian 16-bit words, an odd last byte being padded with zero on
// the right. The words 0x0800, 0x5600 and 0x0001 add up to 0x5E01, which gives 0xA1FE.
UINT16 Checksum(const UINT8 *Bytes, UINTN Size) {
  UINT32 Sum = 0;
  for (UINTN Index = 0; Index < Size; Index += 2) {
    Sum += UINT32(Bytes[Index]) << 8 | (Index + 1 < Size ? Bytes[Index + 1] : 0);
  }
  // One fold can carry again, hence the loop: 0x1FFFF becomes 0x10000 and only then 1.
  while (Sum >> 16) {
    Sum = (Sum & 0xFFFF) + (Sum >> 16);
  }
  return UINT16(~Sum);
}

// The DHCP policy, then the lease's address, mask, routes and DNS servers once they are there.
EFI_STATUS Acquire(EFI_HANDLE Nic) {
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
  EFI_STATUS Status = gBS->HandleProtocol(Nic, &gEfiIp4Config2ProtocolGuid, reinterpret_cast<VOID **>(&Config2));
  UINT32 Policy = Ip4Config2PolicyDhcp;
  if (!EFI_ERROR(Status)) {
    Status = Config2->SetData(Config2, Ip4Config2DataTypePolicy, sizeof(Policy), &Policy);
  }
  // Aligned because the interface information, which holds a pointer, is read in place. A route
  // table that does not fit makes GetData fail, which ends the wait with that error.
  alignas(8) UINT8 Buffer[512];
  auto *Info = reinterpret_cast<EFI_IP4_CONFIG2_INTERFACE_INFO *>(Buffer);
  // At most 300 looks with 50 ms between them, so about 15 seconds for a server to answer.
  for (UINTN Tries = 0; !EFI_ERROR(Status) && Tries < 300; Tries++) {
    // GetData overwrites Size, so it is set anew on each pass.
    UINTN Size = sizeof(Buffer);
    Status = Config2->GetData(Config2, Ip4Config2DataTypeInterfaceInfo, &Size, Buffer);
    if (EFI_ERROR(Status) || Info->StationAddress.Addr[0] != 0) {
      break;
    }
    ProbeIdle(50);
  }
  // The error is tested first: if the policy was refused, Buffer has never been filled and must
  // not be read.
  if (EFI_ERROR(Status) || Info->StationAddress.Addr[0] == 0) {
    return EFI_ERROR(Status) ? Status : EFI_TIMEOUT;
  }
  ProbePrintIp(u"ip4: dhcp address ", Info->StationAddress.Addr);
  ProbePrintIp(u"ip4: dhcp mask ", Info->SubnetMask.Addr);
  for (UINT32 Index = 0; Index < Info->RouteTableSize; Index++) {
    ProbePrintIp(u"ip4: route via ", Info->RouteTable[Index].GatewayAddress.Addr);
  }
  // Room for four servers, of which the first is printed. A lease without DNS servers still counts
  // as success, since this result never reaches the returned status.
  EFI_IPv4_ADDRESS Dns[4];
  UINTN Size = sizeof(Dns);
  if (!EFI_ERROR(Config2->GetData(Config2, Ip4Config2DataTypeDnsServer, &Size, Dns)) && Size >= 4) {
    ProbePrintIp(u"ip4: dns ", Dns[0].Addr);
  }
  return EFI_SUCCESS;
}

EFI_STATUS Run(PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{}, Peer{};
  // The count is tested before Words[0] is looked at. With "dhcp" or "kept" the station is not
  // parsed, but MASK and PEER must still be valid addresses.
  const bool Dhcp = Arguments->Count == 6 && StrCompare(Arguments->Words[0], u"dhcp") == 0;
  const bool Kept = Arguments->Count == 6 && StrCompare(Arguments->Words[0], u"kept") == 0;
  if (Arguments->Count != 6 || (!Dhcp && !Kept && !ProbeParseIp(Arguments->Words[0], &Station)) ||
      !ProbeParseIp(Arguments->Words[1], &Mask) || !ProbeParseIp(Arguments->Words[2], &Peer)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Count = StrDecimalToNative(Arguments->Words[3]);
  const UINTN Size = StrDecimalToNative(Arguments->Words[4]);
  const UINTN Seconds = StrDecimalToNative(Arguments->Words[5]);
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  // "kept" touches nothing, so the child below works with the address the driver already has.
  EFI_STATUS Status = Kept ? EFI_SUCCESS : (Dhcp ? Acquire(Nic) : ProbeSetStation(Nic, Station, Mask));
  PrintToConOut(u"ip4: configured: %r\r\n", Status);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_HANDLE Child = nullptr;
  EFI_IP4_PROTOCOL *Ip4 = nullptr;
  Status = Ip4ProbeOpenChild(Nic, 1, FALSE, &Child, &Ip4);
  if (!EFI_ERROR(Status)) {
    // Lost replies show in the printed count alone; Status stays that of opening the child.
    const UINTN Replies = Ip4ProbePing(Ip4, Peer, Count, Size);
    PrintToConOut(u"ip4: %d sent, %d received\r\n", Count, Replies);
    Ip4->Configure(Ip4, nullptr);
  }
  // Tested apart from Status, because a child that was created but could not be configured must be
  // destroyed too.
  if (Child != nullptr) {
    ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Child);
  }
  PrintToConOut(u"ip4: serving\r\n");
  ProbeIdle(Seconds * 1000);
  return Status;
}

}  // namespace

// Sends the requests strictly in turn, each with its own receive token, and returns how many were
// answered. Ip4 must be a configured child that receives ICMP. A request that cannot be sent is
// reported and skipped, and the next one is still tried.
UINTN Ip4ProbePing(IN EFI_IP4_PROTOCOL *Ip4, IN CONST EFI_IPv4_ADDRESS &Peer, IN UINTN Count, IN UINTN Size) {
  auto *Message = static_cast<UINT8 *>(PoolAllocZero(8 + Size));
  EFI_EVENT Sent = nullptr, Received = nullptr;
  // Neither event has a notify function; they are only waited on, and each is reused for all
  // requests.
  gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Sent);
  gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Received);
  UINTN Replies = 0;
  for (UINTN Sequence = 1; Message != nullptr && Sequence <= Count; Sequence++) {
    Message[0] = 8;
    // The checksum is computed with its own field at zero, and the buffer still holds the previous
    // request's sum.
    Message[2] = Message[3] = 0;
    Message[4] = 0x56;
    // Only the low byte of the sequence number is sent, so request 257 carries 1 again; the
    // comparison with the reply is cut to a byte in the same way.
    Message[7] = UINT8(Sequence);
    for (UINTN Index = 0; Index < Size; Index++) {
      Message[8 + Index] = UINT8(Index + Sequence);
    }
    const UINT16 Sum = Checksum(Message, 8 + Size);
    Message[2] = UINT8(Sum >> 8);
    Message[3] = UINT8(Sum);
    EFI_IP4_TRANSMIT_DATA TxData{};
    TxData.DestinationAddress = Peer;
    TxData.TotalDataLength = UINT32(8 + Size);
    TxData.FragmentCount = 1;
    TxData.FragmentTable[0] = {UINT32(8 + Size), Message};
    EFI_IP4_COMPLETION_TOKEN TxToken{Sent, EFI_NOT_READY, {}};
    TxToken.Packet.TxData = &TxData;
    EFI_IP4_COMPLETION_TOKEN RxToken{Received, EFI_NOT_READY, {}};
    // The receive is posted before the request goes out, so that even an immediate reply finds a
    // token waiting.
    EFI_STATUS Status = Ip4->Receive(Ip4, &RxToken);
    if (!EFI_ERROR(Status)) {
      Status = Ip4->Transmit(Ip4, &TxToken);
    }
    if (EFI_ERROR(Status)) {
      PrintToConOut(u"ip4: request %d: %r\r\n", Sequence, Status);
      Ip4->Cancel(Ip4, nullptr);
      continue;
    }
    ProbeWait(Sent, 1000);
    bool Answered = false;
    for (UINTN Tries = 0; Tries < 100 && !Answered; Tries++) {
      Ip4->Poll(Ip4);
      if (!ProbeWait(Received, 10) || EFI_ERROR(RxToken.Status)) {
        continue;
      }
      EFI_IP4_RECEIVE_DATA *RxData = RxToken.Packet.RxData;
      // 0xFF is no echo reply, so a packet without data cannot pass for type 0.
      UINT8 First = 0xFF;
      UINT8 Seq = 0;
      UINTN Offset = 0;
      // The type at offset 0 and the sequence byte at offset 7 may lie in different fragments, so
      // Offset runs on across them. With fragments of 4 and 60 bytes, offset 7 is byte 3 of the
      // second.
      for (UINT32 Index = 0; Index < RxData->FragmentCount; Index++) {
        const auto *Bytes = static_cast<const UINT8 *>(RxData->FragmentTable[Index].FragmentBuffer);
        for (UINT32 Byte = 0; Byte < RxData->FragmentTable[Index].FragmentLength; Byte++, Offset++) {
          First = Offset == 0 ? Bytes[Byte] : First;
          Seq = Offset == 7 ? Bytes[Byte] : Seq;
        }
      }
      Answered = First == 0 && Seq == UINT8(Sequence) && RxData->DataLength == 8 + Size;
      if (Answered) {
        PrintToConOut(u"ip4: reply %d, %d bytes, ttl %d\r\n", Sequence, RxData->DataLength, RxData->Header->TimeToLive);
        Replies++;
      }
      // Gives the buffer back to the driver; RxData must not be read after this.
      gBS->SignalEvent(RxData->RecycleSignal);
      // A late reply to an earlier request, or other ICMP traffic, uses up the token, so it is
      // armed again for the tries that remain.
      if (!Answered) {
        RxToken.Status = EFI_NOT_READY;
        Ip4->Receive(Ip4, &RxToken);
      }
    }
    // Both tokens and TxData live on this pass's stack, so nothing may stay queued in the driver
    // when the pass ends.
    Ip4->Cancel(Ip4, nullptr);
  }
  gBS->CloseEvent(Sent);
  gBS->CloseEvent(Received);
  if (Message != nullptr) {
    PoolFree(Message);
  }
  return Replies;
}

// Creates a child for one IP protocol number, 1 for ICMP or 17 for UDP, and configures it. If
// Configure fails, Child and Ip4 stay set and the caller still has to destroy the child.
EFI_STATUS Ip4ProbeOpenChild(IN EFI_HANDLE Nic, IN UINT8 Protocol, IN BOOLEAN IcmpErrors, OUT EFI_HANDLE *Child,
                             OUT EFI_IP4_PROTOCOL **Ip4) {
  *Child = nullptr;
  *Ip4 = nullptr;
  EFI_STATUS Status = ProbeCreateChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, &gEfiIp4ProtocolGuid, Child,
                                       reinterpret_cast<VOID **>(Ip4));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_IP4_CONFIG_DATA Config{};
  Config.DefaultProtocol = Protocol;
  // The child takes the interface's own address, so the station must be configured beforehand.
  Config.UseDefaultAddress = TRUE;
  Config.TimeToLive = 64;
  Config.AcceptIcmpErrors = IcmpErrors;
  return (*Ip4)->Configure(*Ip4, &Config);
}

EFI_STATUS EFIAPI Ip4ProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  // Called by hand ahead of everything else, since the commands reach the firmware through gBS.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  PROBE_ARGUMENTS Arguments = {};
  EFI_STATUS Status = ProbeImageWords(ImageHandle, &Arguments);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Guards Words[0]. An empty command line falls through to Run, which rejects it for its count.
  const bool Named = Arguments.Count != 0;
  if (Named && StrCompare(Arguments.Words[0], u"groups") == 0) {
    Status = Ip4ProbeGroups(&Arguments);
  } else if (Named && StrCompare(Arguments.Words[0], u"redirect") == 0) {
    Status = Ip4ProbeRedirect(&Arguments);
  } else if (Named && StrCompare(Arguments.Words[0], u"raw") == 0) {
    Status = Ip4ProbeRaw(&Arguments);
  } else if (Named && StrCompare(Arguments.Words[0], u"release") == 0) {
    Status = Ip4ProbeRelease(&Arguments);
  } else if (Named && StrCompare(Arguments.Words[0], u"serve") == 0) {
    Status = Ip4ProbeServe(&Arguments);
  } else if (Named && StrCompare(Arguments.Words[0], u"hold") == 0) {
    Status = Ip4ProbeHold(&Arguments);
  } else {
    Status = Run(&Arguments);
  }
  PrintToConOut(u"Ip4Probe: %r\r\n", Status);
  return Status;
}
