// EFI_TCP4_PROTOCOL: the members a child's user calls. Every member runs at TPL_CALLBACK, above the tick
// and the receive notifications, so that none of them sees a connection half changed.
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ServiceDriver.h"
#include "Tcp4Impl.h"

namespace {

// Checks what the user passes in, then queues a token or changes the connection and leaves
// completion to Tcp4Progress. Configure with data opens the IPv4 child, Connect starts the
// handshake, and Transmit, Receive and Close follow on that connection; Configure with NULL takes
// it all down. An error returned by Transmit or Receive means the token was not queued and its
// event will not be signalled. The user's tokens and buffers are held by pointer, so they must
// stay valid until they complete.
BOOLEAN ValidFragments(UINT32 DataLength, UINT32 Count, CONST EFI_TCP4_FRAGMENT_DATA *Table) {
  // The sum is 64 bits wide so that it cannot wrap: lengths 0xFFFFFFFF and 2 add up to 0x100000001
  // and do not pass for a DataLength of 1.
  UINT64 Total = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Table[Index].FragmentBuffer == nullptr && Table[Index].FragmentLength != 0) {
      return FALSE;
    }
    Total += Table[Index].FragmentLength;
  }
  // At least one fragment is required, though a single empty one with DataLength 0 passes. The
  // exact match lets Tcp4Progress take Done reaching DataLength as the end of the last fragment.
  return Count != 0 && Total == DataLength;
}

// Adds the token at the tail; the queue is served from the front, in order of arrival. A refused
// token is left untouched, which matters when it is already pending here.
EFI_STATUS Enqueue(TCP4_QUEUE *Queue, EFI_TCP4_IO_TOKEN *Token) {
  for (UINT32 Index = 0; Index < Queue->Count; Index++) {
    // Two tokens sharing an event are refused as well, since the user could not tell which of them
    // had completed.
    if (Queue->Items[Index].Token == Token ||
        Queue->Items[Index].Token->CompletionToken.Event == Token->CompletionToken.Event) {
      return EFI_ACCESS_DENIED;
    }
  }
  if (Queue->Count == TCP4_TOKENS) {
    return EFI_OUT_OF_RESOURCES;
  }
  Token->CompletionToken.Status = EFI_NOT_READY;
  // The 0 is Done: none of the token's bytes has been moved yet.
  Queue->Items[Queue->Count++] = {Token, 0};
  return EFI_SUCCESS;
}

// Takes Token (or every token when it is NULL) out of Queue, completing it as aborted; TRUE when one was.
BOOLEAN CancelIn(TCP4_QUEUE *Queue, EFI_TCP4_COMPLETION_TOKEN *Token) {
  // Works in place: kept entries slide down over removed ones, so their order holds. Cancelling B
  // in A, B, C leaves A, C with Kept at 2.
  BOOLEAN Found = FALSE;
  UINT32 Kept = 0;
  for (UINT32 Index = 0; Index < Queue->Count; Index++) {
    EFI_TCP4_COMPLETION_TOKEN *Each = &Queue->Items[Index].Token->CompletionToken;
    if (Token == nullptr || Each == Token) {
      Each->Status = EFI_ABORTED;
      gBS->SignalEvent(Each->Event);
      Found = TRUE;
    } else {
      Queue->Items[Kept++] = Queue->Items[Index];
    }
  }
  Queue->Count = Kept;
  return Found;
}

// Each output is optional. A child that is not configured can still report its state, as closed,
// but asking for anything else returns EFI_NOT_STARTED.
EFI_STATUS EFIAPI GetModeData(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONNECTION_STATE *State, EFI_TCP4_CONFIG_DATA *Config,
                              EFI_IP4_MODE_DATA *Ip4Mode, EFI_MANAGED_NETWORK_CONFIG_DATA *MnpConfig,
                              EFI_SIMPLE_NETWORK_MODE *SnpMode) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  // The state is cast without a table, so TCP_STATE must keep the same numbering as
  // EFI_TCP4_CONNECTION_STATE.
  if (State != nullptr) {
    *State =
        Instance->Configured ? static_cast<EFI_TCP4_CONNECTION_STATE>(Instance->Connection.State) : Tcp4StateClosed;
  }
  if (!Instance->Configured) {
    return Config != nullptr || Ip4Mode != nullptr || MnpConfig != nullptr || SnpMode != nullptr ? EFI_NOT_STARTED
                                                                                                 : EFI_SUCCESS;
  }
  if (Config != nullptr) {
    *Config = Instance->Config;
  }
  if (Ip4Mode != nullptr || MnpConfig != nullptr || SnpMode != nullptr) {
    return Instance->Ip4->GetModeData(Instance->Ip4, Ip4Mode, MnpConfig, SnpMode);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Configure(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONFIG_DATA *Config) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  // NULL resets the child, aborting the connection and its tokens. It succeeds on an unconfigured
  // child too, where there is nothing to undo.
  if (Config == nullptr) {
    Tcp4Unconfigure(Instance);
    return EFI_SUCCESS;
  }
  // A new configuration needs a reset first; opening over the old one would lose its IPv4 child
  // and queues.
  if (Instance->Configured) {
    return EFI_ACCESS_DENIED;
  }
  const EFI_TCP4_ACCESS_POINT &Point = Config->AccessPoint;
  if (!Point.ActiveFlag) {
    return EFI_UNSUPPORTED;  // this service connects; it does not listen
  }
  // The four bytes ORed together are 0 only for 0.0.0.0. An active connection needs a real peer
  // address and port from the start.
  if (Point.RemotePort == 0 || (Point.RemoteAddress.Addr[0] | Point.RemoteAddress.Addr[1] |
                                Point.RemoteAddress.Addr[2] | Point.RemoteAddress.Addr[3]) == 0) {
    return EFI_INVALID_PARAMETER;
  }
  return Tcp4OpenIp(Instance, Config);
}

// The TCP child keeps no routes of its own; the request goes to its IPv4 child, which also checks
// the addresses.
EFI_STATUS EFIAPI Routes(EFI_TCP4_PROTOCOL *This, BOOLEAN DeleteRoute, EFI_IPv4_ADDRESS *Subnet, EFI_IPv4_ADDRESS *Mask,
                         EFI_IPv4_ADDRESS *Gateway) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  return Instance->Ip4->Routes(Instance->Ip4, DeleteRoute, Subnet, Mask, Gateway);
}

// Starts the handshake and returns. EFI_SUCCESS means only that it has begun; the outcome comes
// later in the token, when Tcp4Progress sees the state leave TcpSynSent.
EFI_STATUS EFIAPI Connect(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CONNECTION_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->CompletionToken.Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  // TcpClosed covers both a connection not yet opened and one that has ended, so a configured
  // child can connect again without a reset.
  if (Instance->Connection.State != TcpClosed || Instance->ConnectToken != nullptr) {
    return EFI_ACCESS_DENIED;
  }
  // The initial sequence number must not be guessable from outside: the monotonic count and the clock of
  // ticks, mixed with the connection's addresses and ports.
  UINT64 Count = 0;
  gBS->GetNextMonotonicCount(&Count);
  TCP_CONNECTION *C = &Instance->Connection;
  UINT64 Mix = Count ^ (Instance->Service->Now << 20) ^ (static_cast<UINT64>(C->LocalPort) << 48) ^
               (static_cast<UINT64>(C->RemotePort) << 32) ^ reinterpret_cast<UINTN>(Instance);
  for (UINTN Index = 0; Index < 4; Index++) {
    Mix = (Mix ^ C->Remote[Index]) * 0x100000001B3ULL;
    Mix ^= Mix >> 29;
  }
  Token->CompletionToken.Status = EFI_NOT_READY;
  Instance->ConnectToken = Token;
  // TcpOpen resets the connection's sequence and timer state but keeps its addresses, ports and
  // queue memory, then sends the SYN at once.
  TcpOpen(C, static_cast<UINT32>(Mix ^ (Mix >> 32)), TCP4_CONNECT_RETRIES, Instance->Service->Now);
  return EFI_SUCCESS;
}

// Configure refuses passive mode, so no child can be listening and valid arguments still get
// EFI_UNSUPPORTED.
EFI_STATUS EFIAPI Accept(EFI_TCP4_PROTOCOL *This, EFI_TCP4_LISTEN_TOKEN *Token) {
  return This == nullptr || Token == nullptr ? EFI_INVALID_PARAMETER : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Transmit(EFI_TCP4_PROTOCOL *This, EFI_TCP4_IO_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->CompletionToken.Event == nullptr ||
      Token->Packet.TxData == nullptr ||
      !ValidFragments(Token->Packet.TxData->DataLength, Token->Packet.TxData->FragmentCount,
                      Token->Packet.TxData->FragmentTable)) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  const TCP_STATE State = Instance->Connection.State;
  // Data may be sent while established, and also in TcpCloseWait, where the peer has finished but
  // our side is still open. Before that the answer is EFI_NOT_STARTED, once our side is closing
  // EFI_ACCESS_DENIED.
  if (State != TcpEstablished && State != TcpCloseWait) {
    return State == TcpClosed || State == TcpSynSent ? EFI_NOT_STARTED : EFI_ACCESS_DENIED;
  }
  // After Close the state may not have changed yet, but TcpQueue takes no more bytes, so a new
  // token is turned away here.
  if (Instance->Connection.FinQueued) {
    return EFI_ACCESS_DENIED;
  }
  EFI_STATUS Status = Enqueue(&Instance->Transmits, Token);
  if (!EFI_ERROR(Status)) {
    // Progress runs at once, so a token that fits into the send queue is completed before Transmit
    // returns.
    Tcp4Progress(Instance);
  }
  return Status;
}

EFI_STATUS EFIAPI Receive(EFI_TCP4_PROTOCOL *This, EFI_TCP4_IO_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->CompletionToken.Event == nullptr ||
      Token->Packet.RxData == nullptr ||
      !ValidFragments(Token->Packet.RxData->DataLength, Token->Packet.RxData->FragmentCount,
                      Token->Packet.RxData->FragmentTable)) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  const TCP_CONNECTION &C = Instance->Connection;
  // A closed connection counts as not started only if it shows no trace of a past one: no data
  // left, no error and no FIN received.
  if (C.State == TcpSynSent || (C.State == TcpClosed && C.Rx.Count == 0 && !EFI_ERROR(C.Error) && !C.FinReceived)) {
    return EFI_NOT_STARTED;
  }
  // With the stream over and nothing buffered, the end is reported directly. If data remains, the
  // token is queued and the progress call below fills it from what is left.
  if (TcpReceiveEnded(C) && C.Rx.Count == 0) {
    return EFI_ERROR(C.Error) ? EFI_CONNECTION_RESET : EFI_CONNECTION_FIN;
  }
  EFI_STATUS Status = Enqueue(&Instance->Receives, Token);
  if (!EFI_ERROR(Status)) {
    // If data is already waiting, the token completes inside this call.
    Tcp4Progress(Instance);
  }
  return Status;
}

// Ends the connection but leaves the child configured. A graceful close sends what is in the send
// queue and then a FIN; an abort drops everything at once.
EFI_STATUS EFIAPI Close(EFI_TCP4_PROTOCOL *This, EFI_TCP4_CLOSE_TOKEN *Token) {
  if (This == nullptr || Token == nullptr || Token->CompletionToken.Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  if (Instance->CloseToken != nullptr) {
    return EFI_ACCESS_DENIED;
  }
  Token->CompletionToken.Status = EFI_NOT_READY;
  // In TcpSynSent there is no connection to end with a FIN, so closing aborts even when the user
  // did not ask for it. The close token itself succeeds, while the tokens still waiting complete
  // as aborted.
  if (Token->AbortOnClose || Instance->Connection.State == TcpSynSent) {
    TcpAbort(&Instance->Connection, EFI_ABORTED);
    Tcp4FlushTokens(Instance, EFI_ABORTED);
    Token->CompletionToken.Status = EFI_SUCCESS;
    gBS->SignalEvent(Token->CompletionToken.Event);
    return EFI_SUCCESS;
  }
  Instance->CloseToken = Token;
  // This only marks that a FIN is wanted. TcpFlush, reached through Tcp4Progress, sends it once
  // the send queue holds nothing unsent. On a connection already closed, that same progress call
  // completes the token immediately.
  TcpShutdown(&Instance->Connection);
  Tcp4Progress(Instance);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Cancel(EFI_TCP4_PROTOCOL *This, EFI_TCP4_COMPLETION_TOKEN *Token) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TplGuard Guard(TPL_CALLBACK);
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  BOOLEAN Found = CancelIn(&Instance->Transmits, Token);
  // CancelIn stands to the left of the OR so that it always runs; the other way round, a hit among
  // the transmits would skip the receives when Token is NULL.
  Found = CancelIn(&Instance->Receives, Token) || Found;
  if (Instance->ConnectToken != nullptr && (Token == nullptr || Token == &Instance->ConnectToken->CompletionToken)) {
    TcpAbort(&Instance->Connection, EFI_ABORTED);  // no connection is left half open behind a cancelled token
    Instance->ConnectToken->CompletionToken.Status = EFI_ABORTED;
    gBS->SignalEvent(Instance->ConnectToken->CompletionToken.Event);
    Instance->ConnectToken = nullptr;
    Found = TRUE;
  }
  // Cancelling everything succeeds even when nothing was pending; a particular token that is in
  // none of these places gives EFI_NOT_FOUND.
  return Found || Token == nullptr ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI Poll(EFI_TCP4_PROTOCOL *This) {
  if (This == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  TCP4_INSTANCE *Instance = Tcp4InstanceOf(This);
  if (!Instance->Configured) {
    return EFI_NOT_STARTED;
  }
  // IPv4 is polled before the level is raised, so that for a caller below TPL_CALLBACK the receive
  // notification can run and deliver segments before the progress call.
  const EFI_STATUS Status = Instance->Ip4->Poll(Instance->Ip4);
  TplGuard Guard(TPL_CALLBACK);
  // A notification during the poll may have unconfigured the child; Tcp4Progress tests Configured
  // again and then does nothing.
  Tcp4Progress(Instance);
  // Finding no packet is the normal result of a poll and is not passed on as an error.
  return Status == EFI_NOT_READY ? EFI_SUCCESS : Status;
}

}  // namespace

// The members are set by position, so their order must match the declaration of EFI_TCP4_PROTOCOL.
constinit CONST EFI_TCP4_PROTOCOL gTcp4ProtocolTemplate = {GetModeData, Configure, Routes, Connect, Accept,
                                                           Transmit,    Receive,   Close,  Cancel,  Poll};
