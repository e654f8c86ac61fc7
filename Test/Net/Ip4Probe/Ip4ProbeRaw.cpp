// raw STATION MASK PEER: a raw-data child sends an echo request with a header of its own making; the reply
// reaches it (header and all) and a normal ICMP child alike, and the two must read the same header and data.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Ip4ProbeSupport.h"

namespace {

// Checks that a raw-data child and a normal child see the same echo reply. Both children listen
// before the raw one sends a complete datagram, header included, built here with its two
// checksums. Once both receive tokens have completed, the fragments of each reply are copied into
// flat buffers, and header and data are compared byte by byte. The driver's buffers are handed
// back only after that, and the children are reset before the events their tokens refer to are
// closed.
constexpr UINT8 kIcmp = 1;
// A header without options and an echo message of 8 header and 32 data bytes: 60 in all, which
// fits the low byte of the total length field.
constexpr UINTN kHeader = 20, kEcho = 8 + 32;

// Gives the value to store while the checksum field is zero, and 0 when run over bytes that
// already hold a right checksum. The words 0x0800 and 0x5151 give 0xA6AE; with that added the
// total is 0xFFFF, whose complement is 0.
UINT16 Sum(const UINT8 *Bytes, UINTN Size) {
  UINT32 Total = 0;
  for (UINTN Index = 0; Index < Size; Index += 2) {
    Total += UINT32(Bytes[Index]) << 8 | (Index + 1 < Size ? Bytes[Index + 1] : 0);
  }
  while (Total >> 16) {
    Total = (Total & 0xFFFF) + (Total >> 16);
  }
  return UINT16(~Total);
}

// Network order, high byte first: 0xA6AE is stored as A6, AE.
VOID PutSum(UINT8 *At, UINT16 Value) {
  At[0] = UINT8(Value >> 8);
  At[1] = UINT8(Value);
}

// The request as the raw child writes it: identification 0x5151, DF, time to live 33.
VOID BuildRequest(UINT8 (&Datagram)[kHeader + kEcho], const EFI_IPv4_ADDRESS &Src, const EFI_IPv4_ADDRESS &Dst) {
  // 0x45 is version 4 with a header of five 32-bit words. The two zeros after the protocol are the
  // checksum, filled in last.
  const UINT8 Head[kHeader] = {0x45,        0,           0,           kHeader + kEcho, 0x51,        0x51,
                               0x40,        0,           33,          kIcmp,           0,           0,
                               Src.Addr[0], Src.Addr[1], Src.Addr[2], Src.Addr[3],     Dst.Addr[0], Dst.Addr[1],
                               Dst.Addr[2], Dst.Addr[3]};
  CopyMem(Datagram, Head, kHeader);
  UINT8 *Echo = Datagram + kHeader;
  ZeroMem(Echo, kEcho);
  Echo[0] = 8;
  Echo[4] = Echo[5] = 0x51;
  Echo[7] = 1;
  for (UINTN Index = 8; Index < kEcho; Index++) {
    Echo[Index] = UINT8(Index);
  }
  // Each sum is taken once its range is complete and its own field still zero; the header's covers
  // the first 20 bytes alone.
  PutSum(Echo + 2, Sum(Echo, kEcho));
  PutSum(Datagram + 10, Sum(Datagram, kHeader));
}

// The received data as one run of bytes, at most Size of them.
UINTN Gather(const EFI_IP4_RECEIVE_DATA *RxData, UINT8 *Out, UINTN Size) {
  UINTN At = 0;
  for (UINT32 Index = 0; Index < RxData->FragmentCount; Index++) {
    const UINT32 Length = RxData->FragmentTable[Index].FragmentLength;
    // All or nothing: data that would overrun Out yields 0, not a shortened copy. An exact fit
    // passes, as 40 more bytes after 20 with a Size of 60.
    if (At + Length > Size) {
      return 0;
    }
    CopyMem(Out + At, RxData->FragmentTable[Index].FragmentBuffer, Length);
    At += Length;
  }
  return At;
}

// Polls for up to 300 rounds of 10 ms, about 3 seconds. A token that has already completed is
// judged at once by its status.
bool Await(EFI_IP4_PROTOCOL *Ip4, EFI_IP4_COMPLETION_TOKEN *Token) {
  for (UINTN Tries = 0; Tries < 300 && Token->Status == EFI_NOT_READY; Tries++) {
    Ip4->Poll(Ip4);
    ProbeIdle(10);
  }
  return Token->Status == EFI_SUCCESS;
}

}  // namespace

EFI_STATUS Ip4ProbeRaw(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{}, Peer{};
  if (Arguments->Count != 4 || !ProbeParseIp(Arguments->Words[1], &Station) ||
      !ProbeParseIp(Arguments->Words[2], &Mask) || !ProbeParseIp(Arguments->Words[3], &Peer)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  if (Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = ProbeSetStation(Nic, Station, Mask);
  EFI_HANDLE Children[2] = {};
  EFI_IP4_PROTOCOL *Ip4[2] = {};  // normal, raw
  EFI_EVENT Events[3] = {};
  // Ip4ProbeOpenChild has no way to ask for raw data, so the children are configured here, alike
  // except for RawData on the second.
  for (UINTN Index = 0; Index < 2 && !EFI_ERROR(Status); Index++) {
    Status = ProbeCreateChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, &gEfiIp4ProtocolGuid, &Children[Index],
                              reinterpret_cast<VOID **>(&Ip4[Index]));
    EFI_IP4_CONFIG_DATA Config{};
    Config.DefaultProtocol = kIcmp;
    Config.UseDefaultAddress = TRUE;
    Config.TimeToLive = 64;
    Config.RawData = Index == 1;
    if (!EFI_ERROR(Status)) {
      Status = Ip4[Index]->Configure(Ip4[Index], &Config);
    }
  }
  // The first two events serve the receive tokens, the third the transmit. After a failure the
  // rest stay null, which the cleanup relies on.
  for (EFI_EVENT &Event : Events) {
    if (!EFI_ERROR(Status)) {
      Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Event);
    }
  }
  EFI_IP4_COMPLETION_TOKEN Tokens[2] = {{Events[0], EFI_NOT_READY, {}}, {Events[1], EFI_NOT_READY, {}}};
  // Both children must be listening before the request leaves, as the one reply has to reach both.
  for (UINTN Index = 0; Index < 2 && !EFI_ERROR(Status); Index++) {
    Status = Ip4[Index]->Receive(Ip4[Index], &Tokens[Index]);
  }
  UINT8 Request[kHeader + kEcho];
  BuildRequest(Request, Station, Peer);
  EFI_IP4_TRANSMIT_DATA TxData{};
  TxData.DestinationAddress = Peer;
  // For the raw child the length counts the IP header as well, 60 bytes here.
  TxData.TotalDataLength = sizeof(Request);
  TxData.FragmentCount = 1;
  TxData.FragmentTable[0] = {sizeof(Request), Request};
  EFI_IP4_COMPLETION_TOKEN Sent{Events[2], EFI_NOT_READY, {}};
  Sent.Packet.TxData = &TxData;
  if (!EFI_ERROR(Status)) {
    Status = Ip4[1]->Transmit(Ip4[1], &Sent);
    PrintToConOut(u"ip4: raw request: %r\r\n", Status);
  }
  if (!EFI_ERROR(Status) && Await(Ip4[0], &Tokens[0]) && Await(Ip4[1], &Tokens[1])) {
    EFI_IP4_RECEIVE_DATA *Normal = Tokens[0].Packet.RxData, *Raw = Tokens[1].Packet.RxData;
    // The 40 extra bytes leave room for the longest IPv4 options, should the reply's header carry
    // them.
    UINT8 RawBytes[kHeader + kEcho + 40], NormalBytes[kEcho];
    const UINTN RawSize = Gather(Raw, RawBytes, sizeof(RawBytes));
    const UINTN NormalSize = Gather(Normal, NormalBytes, sizeof(NormalBytes));
    // The low four bits count 32-bit words, so 0x45 gives 20 bytes.
    const UINTN HeadLen = UINTN(RawBytes[0] & 0x0F) * 4;
    PrintToConOut(u"ip4: raw reply of %d bytes, normal reply of %d bytes\r\n", RawSize, NormalSize);
    const bool SameHeader = HeadLen == Normal->HeaderLength && CompareMem(RawBytes, Normal->Header, HeadLen) == 0;
    const bool SameData =
        RawSize == HeadLen + NormalSize && CompareMem(RawBytes + HeadLen, NormalBytes, NormalSize) == 0;
    PrintToConOut(u"ip4: headers agree: %s, data agree: %s, header sum %s\r\n", SameHeader ? u"yes" : u"no",
                  SameData ? u"yes" : u"no", Sum(RawBytes, HeadLen) == 0 ? u"verifies" : u"wrong");
    // Normal->Header points into driver memory, so recycling waits until the comparisons are done.
    gBS->SignalEvent(Normal->RecycleSignal);
    gBS->SignalEvent(Raw->RecycleSignal);
  } else {
    PrintToConOut(u"ip4: no reply: %r %r\r\n", Tokens[0].Status, Tokens[1].Status);
  }
  for (UINTN Index = 0; Index < 2; Index++) {
    if (Ip4[Index] != nullptr) {
      Ip4[Index]->Configure(Ip4[Index], nullptr);
    }
    if (Children[Index] != nullptr) {
      ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Children[Index]);
    }
  }
  for (EFI_EVENT Event : Events) {
    if (Event != nullptr) {
      gBS->CloseEvent(Event);
    }
  }
  return Status;
}
