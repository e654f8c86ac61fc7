// redirect STATION MASK GATEWAY FAR COUNT: with GATEWAY as the default route, one UDP child sends COUNT datagrams to
// FAR, a second a second apart (the peer redirects them meanwhile), then one to a closed port of GATEWAY: the
// kernel's port-unreachable reaches the child that accepts ICMP errors and not the other one.
#include <Library/BaseLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Ip4Config2.h>

#include "Ip4ProbeSupport.h"

namespace {

// Exercises ICMP redirects and ICMP error delivery with two UDP children that differ only in
// whether they accept ICMP errors. The station address and gateway are set first, then the first
// child sends its paced datagrams to the far host. Only then are receive tokens posted on both
// children and the datagram for the closed port sent. Each child is then polled in turn and what
// it heard is printed, silence being a result like any other.
constexpr UINT8 kUdp = 17;

// A UDP datagram (checksum 0: none) to Port of Dst, its transmit waited for.
EFI_STATUS SendUdp(EFI_IP4_PROTOCOL *Ip4, const EFI_IPv4_ADDRESS &Dst, UINT16 Port) {
  // The UDP header is written out by hand, ports high byte first: 7777 is 0x1E61, so 1E, 61. The
  // length 12 is the 8 header bytes and 4 of data.
  UINT8 Message[12] = {0x1F, 0x90, UINT8(Port >> 8), UINT8(Port), 0, 12, 0, 0, 'v', 'y', 'x', '!'};
  EFI_IP4_TRANSMIT_DATA TxData{};
  TxData.DestinationAddress = Dst;
  TxData.TotalDataLength = sizeof(Message);
  TxData.FragmentCount = 1;
  TxData.FragmentTable[0] = {sizeof(Message), Message};
  EFI_EVENT Sent = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Sent);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_IP4_COMPLETION_TOKEN Token{Sent, EFI_NOT_READY, {}};
  Token.Packet.TxData = &TxData;
  Status = Ip4->Transmit(Ip4, &Token);
  if (!EFI_ERROR(Status)) {
    // On a timeout the token is withdrawn, because it, TxData and Message are on this stack and
    // the driver must not reach them after the return.
    Status = ProbeWait(Sent, 3000) ? Token.Status : EFI_TIMEOUT;
    if (Status == EFI_TIMEOUT) {
      Ip4->Cancel(Ip4, &Token);
    }
  }
  gBS->CloseEvent(Sent);
  return Status;
}

// Whether Ip4 received something within Milliseconds, and with what status.
EFI_STATUS Heard(EFI_IP4_PROTOCOL *Ip4, EFI_IP4_COMPLETION_TOKEN *Token, UINTN Milliseconds) {
  // Sleeps 10 ms a round, so 3000 gives 300 looks. EFI_NOT_READY doubles as the answer for
  // silence, while an error status counts as something heard.
  for (UINTN Tries = 0; Tries < Milliseconds / 10; Tries++) {
    Ip4->Poll(Ip4);
    if (Token->Status != EFI_NOT_READY) {
      return Token->Status;
    }
    ProbeIdle(10);
  }
  return EFI_NOT_READY;
}

}  // namespace

EFI_STATUS Ip4ProbeRedirect(IN PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{}, Gateway{}, Far{};
  if (Arguments->Count != 6 || !ProbeParseIp(Arguments->Words[1], &Station) ||
      !ProbeParseIp(Arguments->Words[2], &Mask) || !ProbeParseIp(Arguments->Words[3], &Gateway) ||
      !ProbeParseIp(Arguments->Words[4], &Far)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINTN Count = StrDecimalToNative(Arguments->Words[5]);
  EFI_HANDLE Nic = ProbeFindHandle(&gEfiIp4ServiceBindingProtocolGuid, 0);
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
  // A missing card and a card without the configuration protocol are both reported as not found.
  if (Nic == nullptr || EFI_ERROR(gBS->HandleProtocol(Nic, &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2))) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = ProbeSetStation(Nic, Station, Mask);
  if (!EFI_ERROR(Status)) {
    // One address of 4 bytes, so the list of gateways has a single entry.
    Status = Config2->SetData(Config2, Ip4Config2DataTypeGateway, sizeof(Gateway), &Gateway);
  }
  EFI_HANDLE Children[2] = {};
  EFI_IP4_PROTOCOL *Ip4[2] = {};
  for (UINTN Index = 0; Index < 2 && !EFI_ERROR(Status); Index++) {
    // Child 0 alone accepts ICMP errors; child 1 is there for contrast.
    Status = Ip4ProbeOpenChild(Nic, kUdp, Index == 0, &Children[Index], &Ip4[Index]);
  }
  for (UINTN Sequence = 1; Sequence <= Count && !EFI_ERROR(Status); Sequence++) {
    // A failed send is printed but does not end the loop, as Status is left alone.
    PrintToConOut(u"ip4: datagram %d to the far host: %r\r\n", Sequence, SendUdp(Ip4[0], Far, 7777));
    ProbeIdle(1000);
  }
  EFI_EVENT Events[2] = {};
  EFI_IP4_COMPLETION_TOKEN Tokens[2] = {};
  for (UINTN Index = 0; Index < 2 && !EFI_ERROR(Status); Index++) {
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Events[Index]);
    Tokens[Index] = {Events[Index], EFI_NOT_READY, {}};
    if (!EFI_ERROR(Status)) {
      // Posted before the datagram below, so that the error it provokes finds a token on each
      // child.
      Status = Ip4[Index]->Receive(Ip4[Index], &Tokens[Index]);
    }
  }
  if (!EFI_ERROR(Status)) {
    PrintToConOut(u"ip4: datagram to a closed port: %r\r\n", SendUdp(Ip4[0], Gateway, 7778));
    for (UINTN Index = 0; Index < 2; Index++) {
      // Child 0 gets 3 seconds for the error to arrive. Child 1 is asked afterwards, so half a
      // second more is enough to show that it stays silent.
      const EFI_STATUS Result = Heard(Ip4[Index], &Tokens[Index], Index == 0 ? 3000 : 500);
      PrintToConOut(u"ip4: child %d heard: %r\r\n", Index, Result);
      // The pointer is tested, not the status, since an ICMP error completes the token with an
      // error status and can still bring the message. A port unreachable prints type 3 code 3.
      if (Result != EFI_NOT_READY && Tokens[Index].Packet.RxData != nullptr) {
        const auto *Icmp = static_cast<const UINT8 *>(Tokens[Index].Packet.RxData->FragmentTable[0].FragmentBuffer);
        PrintToConOut(u"ip4: child %d: icmp type %d code %d\r\n", Index, Icmp[0], Icmp[1]);
        gBS->SignalEvent(Tokens[Index].Packet.RxData->RecycleSignal);
      }
    }
  }
  for (UINTN Index = 0; Index < 2; Index++) {
    if (Ip4[Index] != nullptr) {
      // Resetting the child drops a receive that is still pending, as on a silent child, before
      // its event is closed below.
      Ip4[Index]->Configure(Ip4[Index], nullptr);
    }
    if (Children[Index] != nullptr) {
      ProbeDestroyChild(Nic, &gEfiIp4ServiceBindingProtocolGuid, Children[Index]);
    }
    if (Events[Index] != nullptr) {
      gBS->CloseEvent(Events[Index]);
    }
  }
  return Status;
}
