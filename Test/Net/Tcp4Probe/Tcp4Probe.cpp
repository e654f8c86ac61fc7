// A probe of the TCP4 driver over the IPv4 driver: "Tcp4Probe STATION MASK PEER PORT BYTES" sets a static
// address, connects to PEER:PORT, sends BYTES bytes of a pattern with push and reads the peer's echo back
// in short reads, checks them, and closes in order; then connects again and aborts; then connects to
// PORT + 1, where nothing listens.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/Tcp4.h>

#include "NetProbeSupport.h"

// Each connection runs on a TCP child of its own, all from one service binding: Open creates,
// configures and connects the child, and Release destroys it before the next Open. Run owns the
// single PROBE_TCP that the helpers share. Connect, transmit, receive and close requests are all
// started by their callers and finished in Await, which polls the driver until the shared event
// fires. Because they share that event, one request must end before the next is started.
EFI_STATUS EFIAPI Tcp4ProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable);

namespace {

// Larger than kRead, so the echo of one full chunk takes at least two receives, 7000 and then 3000
// bytes.
constexpr UINT32 kChunk = 10000;  // bytes per transmit
constexpr UINT32 kRead = 7000;    // bytes asked per receive

// Nic and Done are set once by Run and serve all the connections; Child and Tcp are replaced by
// each Open, and Tcp is stale once Release has run.
struct PROBE_TCP {
  EFI_HANDLE Nic;
  EFI_HANDLE Child;
  EFI_TCP4_PROTOCOL *Tcp;
  EFI_EVENT Done;
};

// Runs a token to its end: polls and waits at most Milliseconds; its status, or EFI_TIMEOUT.
EFI_STATUS Await(PROBE_TCP *Probe, EFI_TCP4_COMPLETION_TOKEN *Token, EFI_STATUS Started, UINTN Milliseconds) {
  // Started is the result of the call that queued the token. If that call failed, nothing is
  // pending and the event would not fire, so there is nothing to wait for.
  if (EFI_ERROR(Started)) {
    return Started;
  }
  // Time is counted in 5 ms steps, not measured: 10000 allows 2000 rounds of poll and wait.
  for (UINTN Waited = 0; Waited < Milliseconds; Waited += 5) {
    Probe->Tcp->Poll(Probe->Tcp);
    if (ProbeWait(Probe->Done, 5)) {
      return Token->Status;
    }
  }
  // Tokens live in the callers' stack frames, so a request still pending has to be withdrawn
  // before those frames go away.
  Probe->Tcp->Cancel(Probe->Tcp, Token);
  return EFI_TIMEOUT;
}

EFI_STATUS Open(PROBE_TCP *Probe, const EFI_IPv4_ADDRESS &Station, const EFI_IPv4_ADDRESS &Mask,
                const EFI_IPv4_ADDRESS &Peer, UINT16 Port) {
  // The child is created before anything else can fail, so callers run Release even when Open
  // returns an error.
  EFI_STATUS Status = ProbeCreateChild(Probe->Nic, &gEfiTcp4ServiceBindingProtocolGuid, &gEfiTcp4ProtocolGuid,
                                       &Probe->Child, reinterpret_cast<VOID **>(&Probe->Tcp));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The zeroed fields matter: UseDefaultAddress stays FALSE, so the station address and mask below
  // are used, and StationPort 0 lets the driver pick a local port.
  EFI_TCP4_CONFIG_DATA Config = {};
  Config.TimeToLive = 64;
  Config.AccessPoint.StationAddress = Station;
  Config.AccessPoint.SubnetMask = Mask;
  Config.AccessPoint.RemoteAddress = Peer;
  Config.AccessPoint.RemotePort = Port;
  // An active open; Connect works only on an instance configured this way.
  Config.AccessPoint.ActiveFlag = TRUE;
  Status = Probe->Tcp->Configure(Probe->Tcp, &Config);
  EFI_TCP4_CONNECTION_TOKEN Connect = {{Probe->Done, EFI_NOT_READY}};
  if (!EFI_ERROR(Status)) {
    Status = Await(Probe, &Connect.CompletionToken, Probe->Tcp->Connect(Probe->Tcp, &Connect), 20000);
  }
  return Status;
}

VOID Release(PROBE_TCP *Probe) {
  // Clearing Child makes a second call harmless and leaves the structure ready for the next Open.
  if (Probe->Child != nullptr) {
    ProbeDestroyChild(Probe->Nic, &gEfiTcp4ServiceBindingProtocolGuid, Probe->Child);
    Probe->Child = nullptr;
  }
}

// The IPv4 node the child's device path ends in.
VOID PrintPath(PROBE_TCP *Probe) {
  EFI_DEVICE_PATH_PROTOCOL *Node = GetHandleDevicePath(Probe->Child);
  const IPv4_DEVICE_PATH *Ip = nullptr;
  for (; Node != nullptr && !IsDevicePathEnd(Node); Node = DevicePathNextNode(Node)) {
    // The size is compared too, so that all the fields printed below lie inside the node. The loop
    // goes on after a match, so the last IPv4 node wins.
    if (DevicePathType(Node) == MESSAGING_DEVICE_PATH && DevicePathSubType(Node) == MSG_IPv4_DP &&
        DevicePathNodeSize(Node) == sizeof(IPv4_DEVICE_PATH)) {
      Ip = reinterpret_cast<const IPv4_DEVICE_PATH *>(Node);
    }
  }
  if (Ip == nullptr) {
    PrintToConOut(u"tcp4: no IPv4 node\r\n");
    return;
  }
  PrintToConOut(u"tcp4: path %d.%d.%d.%d:%d to %d.%d.%d.%d:%d protocol %d static %d\r\n", Ip->LocalIpAddress.Addr[0],
                Ip->LocalIpAddress.Addr[1], Ip->LocalIpAddress.Addr[2], Ip->LocalIpAddress.Addr[3], Ip->LocalPort,
                Ip->RemoteIpAddress.Addr[0], Ip->RemoteIpAddress.Addr[1], Ip->RemoteIpAddress.Addr[2],
                Ip->RemoteIpAddress.Addr[3], Ip->RemotePort, Ip->Protocol, Ip->StaticIpAddress);
}

UINT8 PatternAt(UINT32 Offset) {
  // The product alone repeats every 256 bytes; the shifted term adds one every 512, so offsets 0
  // and 512 give 0 and 1. Data displaced by a whole block therefore shows up as a difference.
  return static_cast<UINT8>(Offset * 131 + (Offset >> 9));
}

// Sends Total bytes and reads the echo back; the number of receives it took, or 0 on a failure.
UINTN Echo(PROBE_TCP *Probe, UINT32 Total) {
  auto *Out = static_cast<UINT8 *>(PoolAlloc(kChunk));
  auto *In = static_cast<UINT8 *>(PoolAlloc(kRead));
  UINT32 Sent = 0, Received = 0;
  UINTN Reads = 0;
  // If either buffer is missing, both loops are skipped and the common exit frees the one that was
  // allocated.
  EFI_STATUS Status = Out != nullptr && In != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  // With Total 25000 and full receives, the first two rounds each send 10000 and read 7000. The
  // third sends the last 5000 and stays in the inner loop, reading 7000 and then 4000 until
  // Received reaches 25000.
  while (!EFI_ERROR(Status) && Received < Total) {
    if (Sent < Total) {
      const UINT32 Length = Total - Sent < kChunk ? Total - Sent : kChunk;
      for (UINT32 Index = 0; Index < Length; Index++) {
        Out[Index] = PatternAt(Sent + Index);
      }
      EFI_TCP4_TRANSMIT_DATA TxData = {TRUE, FALSE, Length, 1, {{Length, Out}}};
      EFI_TCP4_IO_TOKEN Tx = {{Probe->Done, EFI_NOT_READY}, {}};
      Tx.Packet.TxData = &TxData;
      Status = Await(Probe, &Tx.CompletionToken, Probe->Tcp->Transmit(Probe->Tcp, &Tx), 10000);
      Sent += Length;
      if (EFI_ERROR(Status)) {
        PrintToConOut(u"tcp4: transmit: %r\r\n", Status);
        break;
      }
    }
    // Read what has come back so far, at most as much as was sent.
    while (Received < Sent) {
      // Built anew for each receive, because DataLength goes in as the room in the buffer and
      // comes back as the number of bytes delivered.
      EFI_TCP4_RECEIVE_DATA RxData = {FALSE, kRead, 1, {{kRead, In}}};
      EFI_TCP4_IO_TOKEN Rx = {{Probe->Done, EFI_NOT_READY}, {}};
      Rx.Packet.RxData = &RxData;
      Status = Await(Probe, &Rx.CompletionToken, Probe->Tcp->Receive(Probe->Tcp, &Rx), 10000);
      if (EFI_ERROR(Status)) {
        PrintToConOut(u"tcp4: receive: %r\r\n", Status);
        break;
      }
      Reads++;
      for (UINT32 Index = 0; Index < RxData.DataLength; Index++) {
        // The pattern is indexed by position in the whole stream, so it doesn't matter how the
        // peer or the driver splits the data.
        if (In[Index] != PatternAt(Received + Index)) {
          PrintToConOut(u"tcp4: byte %d differs\r\n", Received + Index);
          Status = EFI_CRC_ERROR;
          break;
        }
      }
      Received += RxData.DataLength;
      if (Sent < Total) {
        break;  // keep sending while the echo comes
      }
    }
  }
  if (Out != nullptr) {
    PoolFree(Out);
  }
  if (In != nullptr) {
    PoolFree(In);
  }
  PrintToConOut(u"tcp4: echoed %d of %d bytes\r\n", Received, Total);
  // A Total of 0 also gives 0, without any failure.
  return EFI_ERROR(Status) ? 0 : Reads;
}

EFI_STATUS Run(PROBE_ARGUMENTS *Arguments) {
  EFI_IPv4_ADDRESS Station{}, Mask{}, Peer{};
  if (Arguments->Count != 5 || !ProbeParseIp(Arguments->Words[0], &Station) ||
      !ProbeParseIp(Arguments->Words[1], &Mask) || !ProbeParseIp(Arguments->Words[2], &Peer)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT16 Port = static_cast<UINT16>(StrDecimalToNative(Arguments->Words[3]));
  const UINT32 Total = static_cast<UINT32>(StrDecimalToNative(Arguments->Words[4]));
  PROBE_TCP Probe = {};
  Probe.Nic = ProbeFindHandle(&gEfiTcp4ServiceBindingProtocolGuid, 0);
  if (Probe.Nic == nullptr) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = ProbeSetStation(Probe.Nic, Station, Mask);
  if (!EFI_ERROR(Status)) {
    // The event has no notify function; it is only waited on, from Await.
    Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Probe.Done);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // In order: the echo, then a FIN both ways.
  Status = Open(&Probe, Station, Mask, Peer, Port);
  PrintToConOut(u"tcp4: connected: %r\r\n", Status);
  if (!EFI_ERROR(Status)) {
    PrintPath(&Probe);
    const UINTN Reads = Echo(&Probe, Total);
    PrintToConOut(u"tcp4: %a reads\r\n", Reads > Total / kRead ? "short" : "whole");
    // FALSE asks for an orderly close. It is awaited before Release, which destroys the child the
    // close runs on.
    EFI_TCP4_CLOSE_TOKEN Close = {{Probe.Done, EFI_NOT_READY}, FALSE};
    PrintToConOut(u"tcp4: closed: %r\r\n",
                  Await(&Probe, &Close.CompletionToken, Probe.Tcp->Close(Probe.Tcp, &Close), 10000));
  }
  Release(&Probe);
  // Aborted: the peer sees a reset.
  Status = Open(&Probe, Station, Mask, Peer, Port);
  if (!EFI_ERROR(Status)) {
    ProbeIdle(200);
    // TRUE makes the close drop the connection at once instead of exchanging FINs.
    EFI_TCP4_CLOSE_TOKEN Abort = {{Probe.Done, EFI_NOT_READY}, TRUE};
    Status = Await(&Probe, &Abort.CompletionToken, Probe.Tcp->Close(Probe.Tcp, &Abort), 1000);
  }
  // If the second Open failed, this line shows that status, since no abort was tried.
  PrintToConOut(u"tcp4: aborted: %r\r\n", Status);
  Release(&Probe);
  // Nobody listens: refused.
  Status = Open(&Probe, Station, Mask, Peer, static_cast<UINT16>(Port + 1));
  PrintToConOut(u"tcp4: unheard port: %a (%r)\r\n", Status == EFI_CONNECTION_REFUSED ? "refused" : "not refused",
                Status);
  // Needed after a refusal as well, since the child exists before the connect is tried.
  Release(&Probe);
  gBS->CloseEvent(Probe.Done);
  // How the connections went is only in the printed lines; the status returned reports just bad
  // arguments or failed setup.
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI Tcp4ProbeEntry(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE *SystemTable) {
  // Sets gBS, which Run uses to create and close the event, so it has to come first.
  UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  PROBE_ARGUMENTS Arguments = {};
  EFI_STATUS Status = ProbeImageWords(ImageHandle, &Arguments);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = Run(&Arguments);
  PrintToConOut(u"Tcp4Probe: %r\r\n", Status);
  return Status;
}
