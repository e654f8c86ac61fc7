// iSCSI PDUs over a TCP4 child: every wait is polled and bounded, so a silent target ends in EFI_TIMEOUT.
#include <Library/BaseMemoryLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "IScsiPdu.h"

namespace {

// The TCP driver is polled without pause at first, since the target's answer is often a fraction of a
// millisecond away; a longer wait stalls between polls, so that it costs little and time passes on any clock
// (a virtual one moves only with stalls).
constexpr UINTN kPollsBeforePause = 256;
constexpr UINTN kPauseMicroseconds = 100;

// Runs Token to its end within Milliseconds; its status, or EFI_TIMEOUT (or the timer's failure) after
// cancelling it.
EFI_STATUS Await(ISCSI_CONNECTION *Connection, EFI_TCP4_COMPLETION_TOKEN *Token, EFI_STATUS Started,
                 UINTN Milliseconds) {
  // Callers start the operation while building the argument list, so it is already running here.
  // One that failed to start will not signal Done, and there is nothing to cancel.
  if (EFI_ERROR(Started)) {
    return Started;
  }
  EFI_EVENT Deadline = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &Deadline);
  if (!EFI_ERROR(Status)) {
    // Timers count in units of 100 ns: 1000 ms becomes 10,000,000.
    Status = gBS->SetTimer(Deadline, TimerRelative, static_cast<UINT64>(Milliseconds) * 10000);
  }
  for (UINTN Polls = 1; !EFI_ERROR(Status) && gBS->CheckEvent(Deadline) != EFI_SUCCESS; Polls++) {
    Connection->Tcp->Poll(Connection->Tcp);
    // CheckEvent also clears the signal, which leaves Done ready for the next token.
    if (gBS->CheckEvent(Connection->Done) == EFI_SUCCESS) {
      gBS->CloseEvent(Deadline);
      return Token->Status;
    }
    if (Polls >= kPollsBeforePause) {
      gBS->Stall(kPauseMicroseconds);
    }
  }
  if (Deadline != nullptr) {
    gBS->CloseEvent(Deadline);
  }
  // Tokens and their descriptors live on the callers' stacks, so the driver has to let go of them
  // before this returns.
  Connection->Tcp->Cancel(Connection->Tcp, Token);
  return EFI_ERROR(Status) ? Status : EFI_TIMEOUT;
}

}  // namespace

EFI_STATUS IscsiConnect(ISCSI_CONNECTION *Connection, const EFI_IPv4_ADDRESS &Local, const EFI_IPv4_ADDRESS &Mask,
                        const EFI_IPv4_ADDRESS &Gateway, const EFI_IPv4_ADDRESS &Target, UINT16 Port,
                        UINTN Milliseconds) {
  // Type 0 has no notify function; the event is only polled, in Await. It is shared by the tokens
  // on this connection, so operations must run one at a time.
  EFI_STATUS Status = gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Connection->Done);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = NetCreateServiceChild(Connection->Controller, Connection->Image, &gEfiTcp4ServiceBindingProtocolGuid,
                                 &Connection->TcpHandle);
  if (!EFI_ERROR(Status)) {
    Status =
        gBS->OpenProtocol(Connection->TcpHandle, &gEfiTcp4ProtocolGuid, reinterpret_cast<VOID **>(&Connection->Tcp),
                          Connection->Image, Connection->Controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  }
  // IscsiDisconnect copes with a half-built connection, so the error paths from here on can use
  // it.
  if (EFI_ERROR(Status)) {
    IscsiDisconnect(Connection);
    return Status;
  }
  EFI_TCP4_CONFIG_DATA Config = {};
  Config.TimeToLive = 64;
  Config.AccessPoint.StationAddress = Local;
  Config.AccessPoint.SubnetMask = Mask;
  Config.AccessPoint.RemoteAddress = Target;
  Config.AccessPoint.RemotePort = Port;
  Config.AccessPoint.ActiveFlag = TRUE;
  Status = Connection->Tcp->Configure(Connection->Tcp, &Config);
  const EFI_IPv4_ADDRESS Everywhere = {};
  if (!EFI_ERROR(Status) && CompareMem(&Gateway, &Everywhere, sizeof(Gateway)) != 0) {
    Status =
        Connection->Tcp->Routes(Connection->Tcp, FALSE, const_cast<EFI_IPv4_ADDRESS *>(&Everywhere),
                                const_cast<EFI_IPv4_ADDRESS *>(&Everywhere), const_cast<EFI_IPv4_ADDRESS *>(&Gateway));
  }
  EFI_TCP4_CONNECTION_TOKEN Connect = {{Connection->Done, EFI_NOT_READY}};
  if (!EFI_ERROR(Status)) {
    Status =
        Await(Connection, &Connect.CompletionToken, Connection->Tcp->Connect(Connection->Tcp, &Connect), Milliseconds);
  }
  if (EFI_ERROR(Status)) {
    IscsiDisconnect(Connection);
  }
  return Status;
}

// Undoes IscsiConnect in reverse: the close still needs Done, so the event goes last, and the
// protocol is released before its child is destroyed. Each field is cleared once released, so a
// second call does nothing.
VOID IscsiDisconnect(ISCSI_CONNECTION *Connection) {
  if (Connection->Tcp != nullptr) {
    // TRUE asks for an abort instead of an orderly close. The result is ignored, and teardown goes
    // on after at most about a second.
    EFI_TCP4_CLOSE_TOKEN Abort = {{Connection->Done, EFI_NOT_READY}, TRUE};
    Await(Connection, &Abort.CompletionToken, Connection->Tcp->Close(Connection->Tcp, &Abort), 1000);
    gBS->CloseProtocol(Connection->TcpHandle, &gEfiTcp4ProtocolGuid, Connection->Image, Connection->Controller);
    Connection->Tcp = nullptr;
  }
  if (Connection->TcpHandle != nullptr) {
    NetDestroyServiceChild(Connection->Controller, Connection->Image, &gEfiTcp4ServiceBindingProtocolGuid,
                           Connection->TcpHandle);
    Connection->TcpHandle = nullptr;
  }
  if (Connection->Done != nullptr) {
    gBS->CloseEvent(Connection->Done);
    Connection->Done = nullptr;
  }
}

EFI_STATUS IscsiSendPdu(ISCSI_CONNECTION *Connection, const UINT8 *Header, const VOID *Data, UINT32 DataLength,
                        UINTN Milliseconds) {
  static const UINT8 Padding[4] = {};
  // iSCSI pads data to a multiple of four bytes, so 5 bytes go out with 3 of padding and 8 with
  // none.
  const UINT32 PadLength = IscsiPadded(DataLength) - DataLength;
  // EFI_TCP4_TRANSMIT_DATA with room for the data's and the padding's fragments after the header's.
  struct {
    BOOLEAN Push;
    BOOLEAN Urgent;
    UINT32 DataLength;
    UINT32 FragmentCount;
    EFI_TCP4_FRAGMENT_DATA Fragments[3];
  } TxData = {
      TRUE, FALSE, ISCSI_BHS_SIZE + DataLength + PadLength, 1, {{ISCSI_BHS_SIZE, const_cast<UINT8 *>(Header)}, {}, {}}};
  // The structure is cast to EFI_TCP4_TRANSMIT_DATA below, so its fragments must start where the
  // driver looks for its table.
  static_assert(OFFSET_OF(decltype(TxData), Fragments) == OFFSET_OF(EFI_TCP4_TRANSMIT_DATA, FragmentTable));
  // Empty fragments are left out, so FragmentCount ends between 1 and 3.
  if (DataLength != 0) {
    TxData.Fragments[TxData.FragmentCount++] = {DataLength, const_cast<VOID *>(Data)};
  }
  if (PadLength != 0) {
    TxData.Fragments[TxData.FragmentCount++] = {PadLength, const_cast<UINT8 *>(Padding)};
  }
  EFI_TCP4_IO_TOKEN Tx = {{Connection->Done, EFI_NOT_READY}, {}};
  Tx.Packet.TxData = reinterpret_cast<EFI_TCP4_TRANSMIT_DATA *>(&TxData);
  return Await(Connection, &Tx.CompletionToken, Connection->Tcp->Transmit(Connection->Tcp, &Tx), Milliseconds);
}

// Loops because TCP may deliver less than was asked for. A null Buffer reads and discards, and
// Length 0 succeeds without touching the connection. Milliseconds bounds each receive, not the
// whole read.
EFI_STATUS IscsiReceiveBytes(ISCSI_CONNECTION *Connection, VOID *Buffer, UINT32 Length, UINTN Milliseconds) {
  UINT8 Scratch[512];
  auto *Next = static_cast<UINT8 *>(Buffer);
  while (Length != 0) {
    UINT32 Ask = Length;
    UINT8 *Into = Next;
    if (Into == nullptr) {
      Into = Scratch;
      // Discarding 1200 bytes takes at least three receives, asking for 512, 512 and 176 when each
      // is filled.
      Ask = Length < sizeof(Scratch) ? Length : sizeof(Scratch);
    }
    EFI_TCP4_RECEIVE_DATA RxData = {FALSE, Ask, 1, {{Ask, Into}}};
    EFI_TCP4_IO_TOKEN Rx = {{Connection->Done, EFI_NOT_READY}, {}};
    Rx.Packet.RxData = &RxData;
    const EFI_STATUS Status =
        Await(Connection, &Rx.CompletionToken, Connection->Tcp->Receive(Connection->Tcp, &Rx), Milliseconds);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // A zero count would make no progress, and one above Ask could wrap Length below zero.
    if (RxData.DataLength == 0 || RxData.DataLength > Ask) {
      return EFI_DEVICE_ERROR;
    }
    Length -= RxData.DataLength;
    if (Next != nullptr) {
      Next += RxData.DataLength;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS IscsiReceiveHeader(ISCSI_CONNECTION *Connection, UINT8 *Header, UINT32 MaxData, UINT32 *DataLength,
                              UINTN Milliseconds) {
  EFI_STATUS Status = IscsiReceiveBytes(Connection, Header, ISCSI_BHS_SIZE, Milliseconds);
  if (!EFI_ERROR(Status)) {
    // Byte 4 gives the length of the additional header segments in four-byte words, so a value of
    // 2 skips 8 bytes. They must be consumed for the data to come next in the stream.
    Status = IscsiReceiveBytes(Connection, nullptr, static_cast<UINT32>(Header[4]) * 4, Milliseconds);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  *DataLength = IscsiGet24(Header + 5);
  // On EFI_PROTOCOL_ERROR the oversized data is still unread, so the stream is no longer at a PDU
  // boundary.
  return *DataLength > MaxData ? EFI_PROTOCOL_ERROR : EFI_SUCCESS;
}

EFI_STATUS IscsiReceiveData(ISCSI_CONNECTION *Connection, VOID *Buffer, UINT32 Length, UINTN Milliseconds) {
  EFI_STATUS Status = IscsiReceiveBytes(Connection, Buffer, Length, Milliseconds);
  if (!EFI_ERROR(Status)) {
    // The padding is read and dropped so that the next receive starts at a header; Buffer needs
    // room for Length bytes only.
    Status = IscsiReceiveBytes(Connection, nullptr, IscsiPadded(Length) - Length, Milliseconds);
  }
  return Status;
}
