// Any bytes as what an iSCSI target sends: through the login (without CHAP, one-way or mutual), or on a
// session already in its full feature phase, and then a few reads and writes. Whatever the target says,
// no byte lands outside the caller's buffers or is read from outside them (the sanitizers watch the exact
// allocations), the lengths reported stay within what was asked, and all memory and events are returned.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/ServiceBinding.h>
#include <Protocol/Tcp4.h>

#include <cstdlib>

#include "FakeMachine.h"
#include "IScsiCommand.h"
#include "IScsiSession.h"

namespace {

// The target's side of the connection: the fuzzer's bytes, and the clock that its waits run on.
struct FakeTarget {
  const UINT8 *Bytes = nullptr;
  UINTN Left = 0;
  UINT64 NowMs = 0;
};
FakeTarget gTarget;

constexpr UINT32 kEventMagic = 0x45564e54;
struct FakeEvent {
  UINT32 Magic;
  BOOLEAN Signalled;
  UINT64 DeadlineMs;  // 0: not a running timer
};
UINTN gLiveEvents = 0;

int gHandles[2];
EFI_HANDLE const kController = &gHandles[0];
EFI_HANDLE const kTcpChild = &gHandles[1];

VOID Complete(EFI_TCP4_COMPLETION_TOKEN *Token, EFI_STATUS Status) {
  Token->Status = Status;
  static_cast<FakeEvent *>(Token->Event)->Signalled = TRUE;
}

EFI_STATUS EFIAPI Configure(EFI_TCP4_PROTOCOL *, EFI_TCP4_CONFIG_DATA *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Routes(EFI_TCP4_PROTOCOL *, BOOLEAN, EFI_IPv4_ADDRESS *, EFI_IPv4_ADDRESS *, EFI_IPv4_ADDRESS *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Connect(EFI_TCP4_PROTOCOL *, EFI_TCP4_CONNECTION_TOKEN *Token) {
  Complete(&Token->CompletionToken, EFI_SUCCESS);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Transmit(EFI_TCP4_PROTOCOL *, EFI_TCP4_IO_TOKEN *Token) {
  const EFI_TCP4_TRANSMIT_DATA *Data = Token->Packet.TxData;
  volatile UINT8 Sum = 0;
  for (UINT32 Index = 0; Index < Data->FragmentCount; Index++) {
    const auto *Bytes = static_cast<const UINT8 *>(Data->FragmentTable[Index].FragmentBuffer);
    for (UINT32 Offset = 0; Offset < Data->FragmentTable[Index].FragmentLength; Offset++) {
      Sum = static_cast<UINT8>(Sum + Bytes[Offset]);  // every byte sent is read, so a stray one is seen
    }
  }
  Complete(&Token->CompletionToken, EFI_SUCCESS);
  return EFI_SUCCESS;
}
// Short deliveries, as a real TCP makes them: at most 700 bytes at a time.
EFI_STATUS EFIAPI Receive(EFI_TCP4_PROTOCOL *, EFI_TCP4_IO_TOKEN *Token) {
  EFI_TCP4_RECEIVE_DATA *Data = Token->Packet.RxData;
  if (gTarget.Left == 0) {
    Complete(&Token->CompletionToken, EFI_CONNECTION_FIN);
    return EFI_SUCCESS;
  }
  UINT32 Moved = 0;
  for (UINT32 Index = 0; Index < Data->FragmentCount && gTarget.Left != 0 && Moved < 700; Index++) {
    EFI_TCP4_FRAGMENT_DATA &Fragment = Data->FragmentTable[Index];
    UINT32 Length = Fragment.FragmentLength < 700 - Moved ? Fragment.FragmentLength : 700 - Moved;
    Length = Length < gTarget.Left ? Length : static_cast<UINT32>(gTarget.Left);
    CopyMem(Fragment.FragmentBuffer, gTarget.Bytes, Length);
    Fragment.FragmentLength = Length;
    gTarget.Bytes += Length;
    gTarget.Left -= Length;
    Moved += Length;
  }
  Data->DataLength = Moved;
  Complete(&Token->CompletionToken, EFI_SUCCESS);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Close(EFI_TCP4_PROTOCOL *, EFI_TCP4_CLOSE_TOKEN *Token) {
  Complete(&Token->CompletionToken, EFI_SUCCESS);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Cancel(EFI_TCP4_PROTOCOL *, EFI_TCP4_COMPLETION_TOKEN *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI Poll(EFI_TCP4_PROTOCOL *) {
  return EFI_SUCCESS;
}
EFI_TCP4_PROTOCOL gTcp = {nullptr, Configure, Routes, Connect, nullptr, Transmit, Receive, Close, Cancel, Poll};

EFI_STATUS EFIAPI CreateChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE *Child) {
  *Child = kTcpChild;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI DestroyChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE) {
  return EFI_SUCCESS;
}
EFI_SERVICE_BINDING_PROTOCOL gTcpService = {CreateChild, DestroyChild};

EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, EFI_GUID *Protocol, VOID **Interface, EFI_HANDLE, EFI_HANDLE,
                               UINT32) {
  if (Handle == kController && GuidEquals(Protocol, &gEfiTcp4ServiceBindingProtocolGuid)) {
    *Interface = &gTcpService;
  } else if (Handle == kTcpChild && GuidEquals(Protocol, &gEfiTcp4ProtocolGuid)) {
    *Interface = &gTcp;
  } else {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE, EFI_GUID *, EFI_HANDLE, EFI_HANDLE) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI CreateEvent(UINT32, EFI_TPL, EFI_EVENT_NOTIFY, VOID *, EFI_EVENT *Event) {
  *Event = new FakeEvent{kEventMagic, FALSE, 0};
  gLiveEvents++;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event) {
  auto *Closed = static_cast<FakeEvent *>(Event);
  if (Closed == nullptr || Closed->Magic != kEventMagic) {
    std::abort();  // closed twice, or never made
  }
  Closed->Magic = 0;
  gLiveEvents--;
  delete Closed;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY, UINT64 TriggerTime) {
  static_cast<FakeEvent *>(Event)->DeadlineMs = gTarget.NowMs + TriggerTime / 10000 + 1;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event) {
  auto *Checked = static_cast<FakeEvent *>(Event);
  if (Checked->Signalled || (Checked->DeadlineMs != 0 && gTarget.NowMs >= Checked->DeadlineMs)) {
    Checked->Signalled = FALSE;
    return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}
EFI_STATUS EFIAPI Stall(UINTN Microseconds) {
  gTarget.NowMs += Microseconds / 1000 + 1;
  return EFI_SUCCESS;
}

template <UINTN Size>
VOID Put(CHAR8 (&Field)[Size], const char *Text) {
  CopyMem(Field, Text, AsciiStrLen(Text) + 1);
}

VOID Settings(ISCSI_SESSION *Session, UINT8 Choice) {
  Put(Session->Config.TargetName, "iqn.2026-12.test:disk");
  Put(Session->InitiatorName, "iqn.2026-12.test:probe");
  Session->Config.BootLun[1] = 1;
  Session->Config.TargetPort = 3260;
  Session->Chap.ChapType = Choice % 3;
  Put(Session->Chap.ChapName, "probe");
  Put(Session->Chap.ChapSecret, "initiatorsecret1");
  Put(Session->Chap.ReverseChapName, "disk");
  Put(Session->Chap.ReverseChapSecret, "targetsecret22");
  Session->Connection.Controller = kController;
  Session->Connection.Image = kController;
}

// A read or a write of Length bytes into or from a buffer of exactly that size.
VOID Command(ISCSI_SESSION *Session, BOOLEAN Write, UINT32 Length) {
  UINT8 *Buffer = static_cast<UINT8 *>(std::malloc(Length == 0 ? 1 : Length));
  UINT8 *Sense = static_cast<UINT8 *>(std::malloc(18));
  SetMem(Buffer, Length, 0x5a);
  UINT8 Cdb[10] = {static_cast<UINT8>(Write ? 0x2a : 0x28), 0, 0, 0, 0, 0, 0, static_cast<UINT8>(Length / 512 >> 8),
                   static_cast<UINT8>(Length / 512),        0};
  EFI_EXT_SCSI_PASS_THRU_SCSI_REQUEST_PACKET Packet = {};
  Packet.Timeout = 20000000;  // 2 s of the fake clock
  (Write ? Packet.OutDataBuffer : Packet.InDataBuffer) = Buffer;
  (Write ? Packet.OutTransferLength : Packet.InTransferLength) = Length;
  Packet.SenseData = Sense;
  Packet.SenseDataLength = 18;
  Packet.Cdb = Cdb;
  Packet.CdbLength = sizeof(Cdb);
  Packet.DataDirection = Write ? EFI_EXT_SCSI_DATA_DIRECTION_WRITE : EFI_EXT_SCSI_DATA_DIRECTION_READ;
  IscsiExecuteScsiCommand(Session, Session->Config.BootLun, &Packet);
  if (Packet.InTransferLength > (Write ? 0 : Length) || Packet.OutTransferLength > (Write ? Length : 0) ||
      Packet.SenseDataLength > 18) {
    std::abort();  // more reported than there was room for
  }
  std::free(Sense);
  std::free(Buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  if (Size < 2) {
    return 0;
  }
  FakeMachine &Machine = FakeMachine::Get();
  Machine.Reset();
  Machine.BootServices.OpenProtocol = OpenProtocol;
  Machine.BootServices.CloseProtocol = CloseProtocol;
  Machine.BootServices.CreateEvent = CreateEvent;
  Machine.BootServices.CloseEvent = CloseEvent;
  Machine.BootServices.SetTimer = SetTimer;
  Machine.BootServices.CheckEvent = CheckEvent;
  Machine.BootServices.Stall = Stall;
  gTarget = {Data + 2, Size - 2, 0};
  // The first byte: bit 7 a session already logged in, the rest the CHAP setting; the second: the commands.
  auto *Session = static_cast<ISCSI_SESSION *>(std::calloc(1, sizeof(ISCSI_SESSION)));
  Settings(Session, Data[0] & 0x7f);
  EFI_STATUS Status = EFI_SUCCESS;
  if ((Data[0] & 0x80) != 0) {
    const EFI_IPv4_ADDRESS None = {};
    Status = IscsiConnect(&Session->Connection, None, None, None, None, 3260, 1000);
    Session->CmdSN = Session->ExpCmdSN = 1;
    Session->MaxCmdSN = 64;
    Session->NextTag = 1;
    Session->TargetMaxSegment = ISCSI_MAX_LOGIN_SEGMENT;
    Session->LoggedIn = !EFI_ERROR(Status);
  } else {
    Status = IscsiLoginSession(Session);
  }
  for (UINT32 Index = 0; Index < 3 && Session->LoggedIn; Index++) {
    const UINT8 Choice = static_cast<UINT8>(Data[1] >> (2 * Index));
    Command(Session, (Choice & 1) != 0, (Choice & 2) != 0 ? 512 * 17 : 512);
  }
  IscsiAbortSession(Session);
  std::free(Session);
  if (gLiveEvents != 0 || !Machine.Live.empty()) {
    std::abort();  // an event or pool block left behind
  }
  return 0;
}
