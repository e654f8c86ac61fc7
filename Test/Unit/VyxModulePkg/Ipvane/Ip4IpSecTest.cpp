// The datapath with an IPsec of the tests' own, installed after the driver started: what IPsec is given,
// datagrams it lets through, replaces or refuses, and the room it is left while enabled.
#include <Protocol/IpSec2.h>
#include <Protocol/LoadedImage.h>

#include <deque>

#include "Ip4DriverFixture.h"
#include "Ip4IpSec.h"

namespace {

// Runs the IPv4 driver with a scripted IPsec protocol and checks what reaches IPsec, the wire and
// the child. A test sets fields of TestIpSec, then sends or delivers a datagram; the driver calls
// ProcessExt, which finds that object through TestIpSec::Current, records the call and answers as
// scripted. The driver signals RecycleSignal once it is done with replacement data, and
// CountRecycle counts the signals. The driver keeps IPsec in the globals mIpSec and
// mIpSec2Installed, so both fixtures reset them. The last fixture leaves out the datapath and
// tests only how the driver finds IPsec.
constexpr IP4_ADDR kStation = 0x0A000005, kPeer = 0x0A000002;
constexpr UINT8 kEsp = 50;

// Records every datagram it is given and answers as the test tells it: with an error, unchanged, or with
// fragments of its own in place of the datagram's data.
struct TestIpSec {
  EFI_IPSEC2_PROTOCOL Protocol{};
  struct Call {
    EFI_HANDLE Nic;
    UINT8 IpVer;
    EFI_IPSEC_TRAFFIC_DIR Direction;
    std::vector<UINT8> Header;  // as given, network order
    // Whether LastHead pointed at byte 9 of the same header, the protocol field, so that writing
    // through it changes the header itself.
    bool LastHeadIsProtocol;
    std::vector<UINT8> Options;
    std::vector<std::vector<UINT8>> Fragments;
  };
  std::vector<Call> Calls;
  EFI_STATUS Answer = EFI_SUCCESS;
  // Datagrams of these directions get Replacement, in two fragments, with protocol NewProtocol; with
  // ClearHeader the header is cleared and Replacement is a whole datagram.
  bool ReplaceInbound = false, ReplaceOutbound = false;
  std::vector<UINT8> Replacement;
  UINT8 NewProtocol = 0;
  bool ClearHeader = false;
  // Allocations from now on that fail, counted from 1; 0 for none.
  std::uint64_t FailAllocation = 0;
  EFI_EVENT RecycleSignal = nullptr;
  int Recycled = 0;
  // What was handed out stays put until the test ends.
  std::deque<std::vector<UINT8>> Handed;
  // Each table's entries point into the Handed vector added with it. Growing a deque at its end
  // leaves existing elements where they are, so both kinds of pointer stay good.
  std::deque<std::vector<EFI_IPSEC_FRAGMENT_DATA>> Tables;
  hostfw::Machine *Machine = nullptr;

  // ProcessExt receives no context of the tests' own, so the object in use is found here; a
  // fixture sets it before the driver can call and clears it at the end.
  static TestIpSec *Current;
};
TestIpSec *TestIpSec::Current = nullptr;

EFI_STATUS EFIAPI ProcessExt(EFI_IPSEC2_PROTOCOL *, EFI_HANDLE NicHandle, UINT8 IpVer, VOID *IpHead, UINT8 *LastHead,
                             VOID **OptionsBuffer, UINT32 *OptionsLength, EFI_IPSEC_FRAGMENT_DATA **FragmentTable,
                             UINT32 *FragmentCount, EFI_IPSEC_TRAFFIC_DIR TrafficDirection, EFI_EVENT *RecycleSignal) {
  TestIpSec &IpSec = *TestIpSec::Current;
  auto *Header = static_cast<UINT8 *>(IpHead);
  TestIpSec::Call Call{
      NicHandle, IpVer, TrafficDirection, std::vector<UINT8>(Header, Header + 20), LastHead == Header + 9, {}, {}};
  auto *Options = static_cast<UINT8 *>(*OptionsBuffer);
  Call.Options.assign(Options, Options + *OptionsLength);
  for (UINT32 Index = 0; Index < *FragmentCount; Index++) {
    auto *Bytes = static_cast<UINT8 *>((*FragmentTable)[Index].FragmentBuffer);
    Call.Fragments.emplace_back(Bytes, Bytes + (*FragmentTable)[Index].FragmentLength);
  }
  IpSec.Calls.push_back(Call);
  if (EFI_ERROR(IpSec.Answer)) {
    return IpSec.Answer;
  }
  if (!(TrafficDirection == EfiIPsecInBound ? IpSec.ReplaceInbound : IpSec.ReplaceOutbound)) {
    return EFI_SUCCESS;
  }
  std::vector<UINT8> &Bytes = IpSec.Handed.emplace_back(IpSec.Replacement);
  // An odd byte goes to the second fragment: 5 bytes would split into 2 and 3. The 80-byte inner
  // datagram of the inbound test splits into 40 and 40, so its header lies whole in the first.
  const UINT32 Half = UINT32(Bytes.size() / 2);
  IpSec.Tables.push_back({{Half, Bytes.data()}, {UINT32(Bytes.size()) - Half, Bytes.data() + Half}});
  *FragmentTable = IpSec.Tables.back().data();
  *FragmentCount = 2;
  *RecycleSignal = IpSec.RecycleSignal;
  // A zeroed header tells the driver to take the header from the replacement. The protocol is then
  // not written, so a NewProtocol set along with ClearHeader has no effect.
  if (IpSec.ClearHeader) {
    std::fill(Header, Header + 20, 0);
  } else if (IpSec.NewProtocol != 0) {
    *LastHead = IpSec.NewProtocol;
  }
  // Armed as the last step, so that 1 means the driver's first allocation after this call returns
  // and not one made on the way here.
  IpSec.Machine->Failures().FailNth(IpSec.FailAllocation);
  return EFI_SUCCESS;
}

VOID EFIAPI CountRecycle(EFI_EVENT, VOID *Context) {
  static_cast<TestIpSec *>(Context)->Recycled++;
}

// A transmit whose data and token stay put until the test ends.
struct Transmit {
  std::vector<std::vector<UINT8>> Data;
  std::vector<UINT8> Options;
  std::vector<UINT64> Room;
  EFI_IP4_COMPLETION_TOKEN Token{};
};

class Ip4IpSec : public Ip4Child {
 protected:
  void SetUp() override {
    Ip4Child::SetUp();
    TestIpSec::Current = &IpSec;
    IpSec.Protocol.ProcessExt = ProcessExt;
    IpSec.Protocol.Process = ProcessExt;
    IpSec.Machine = &Machine;
    // Signalled from the driver's callbacks, its notification runs at once: each signal counts.
    gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CountRecycle, &IpSec, &IpSec.RecycleSignal);
  }
  void TearDown() override {
    // Completing a send can signal RecycleSignal, so outstanding frames are finished first and the
    // event is closed only after the base fixture is down.
    Link->CompleteSends();
    Ip4Child::TearDown();
    gBS->CloseEvent(IpSec.RecycleSignal);
    // The driver's hold on IPsec outlives this machine; the next test's driver starts without it.
    mIpSec = nullptr;
    mIpSec2Installed = FALSE;
    TestIpSec::Current = nullptr;
  }
  void Install() {
    ASSERT_EQ(
        gBS->InstallProtocolInterface(&IpSecHandle, &gEfiIpSec2ProtocolGuid, EFI_NATIVE_INTERFACE, &IpSec.Protocol),
        EFI_SUCCESS);
  }
  void ConfigureUdp(EFI_IP4_PROTOCOL *Child, BOOLEAN RawData = FALSE) {
    EFI_IP4_CONFIG_DATA Config = Udp();
    Config.RawData = RawData;
    ASSERT_EQ(Child->Configure(Child, &Config), EFI_SUCCESS);
  }
  // Sends the fragments to the peer from Child (the fixture's when NULL).
  EFI_STATUS Send(std::vector<std::vector<UINT8>> Data, std::vector<UINT8> Options = {},
                  EFI_IP4_PROTOCOL *Child = nullptr) {
    // The driver keeps pointers into this element after Transmit returns. A deque leaves it in
    // place as more are added, and a later test step may use the same token again.
    Transmit &Out = Transmits.emplace_back();
    Out.Data = std::move(Data);
    Out.Options = std::move(Options);
    // Dividing by 8 and adding 1 rounds up to whole units. The new elements are zero, so fields
    // not set below are zero and TotalDataLength can be summed from 0.
    Out.Room.resize((sizeof(EFI_IP4_TRANSMIT_DATA) + Out.Data.size() * sizeof(EFI_IP4_FRAGMENT_DATA)) / 8 + 1);
    auto *TxData = reinterpret_cast<EFI_IP4_TRANSMIT_DATA *>(Out.Room.data());
    TxData->DestinationAddress = NetIp4ToAddress(kPeer);
    for (std::size_t Index = 0; Index < Out.Data.size(); Index++) {
      TxData->FragmentTable[Index] = {UINT32(Out.Data[Index].size()), Out.Data[Index].data()};
      TxData->TotalDataLength += UINT32(Out.Data[Index].size());
    }
    TxData->FragmentCount = UINT32(Out.Data.size());
    TxData->OptionsLength = UINT32(Out.Options.size());
    TxData->OptionsBuffer = Out.Options.empty() ? nullptr : Out.Options.data();
    // The status starts as EFI_SUCCESS, so a test that later reads EFI_NOT_READY knows the driver
    // wrote it.
    Out.Token = {Event, EFI_SUCCESS, {}};
    Out.Token.Packet.TxData = TxData;
    EFI_IP4_PROTOCOL *From = Child != nullptr ? Child : Ip4;
    return From->Transmit(From, &Out.Token);
  }
  UINT32 MaxPacketSize() {
    EFI_IP4_MODE_DATA Mode{};
    Ip4->GetModeData(Ip4, &Mode, nullptr, nullptr);
    return Mode.MaxPacketSize;
  }
  // The payload of the datagram that the frames from First on carry, put together by fragment offset.
  std::vector<UINT8> SentPayload(std::size_t First) {
    std::vector<UINT8> Payload;
    // Takes in each frame up to the end of Wire, so First must be the start of the last datagram
    // sent; frames of two datagrams would overwrite one another.
    for (std::size_t Index = First; Index < Link->Wire.size(); Index++) {
      const std::vector<UINT8> &Frame = Link->Wire[Index].Bytes;
      const std::size_t HeadLen = (Frame[0] & 0xF) * 4;
      // The low 13 bits of bytes 6 and 7 count units of 8 bytes: 0x00B2 is 178, which puts the
      // data at 1424.
      const std::size_t Offset = std::size_t((Frame[6] & 0x1F) << 8 | Frame[7]) * 8;
      // The last piece comes first on the wire, so the payload may reach its full size at once: 56
      // bytes at 1424 make it 1480, and the piece at 0 that follows must not shrink it.
      Payload.resize(std::max(Payload.size(), Offset + Frame.size() - HeadLen));
      std::copy(Frame.begin() + HeadLen, Frame.end(), Payload.begin() + Offset);
    }
    return Payload;
  }
  std::size_t PoolBlocks() { return Machine.GetMemory().PoolBlocks(); }

  TestIpSec IpSec;
  EFI_HANDLE IpSecHandle = nullptr;
  std::deque<Transmit> Transmits;
};

std::vector<UINT8> Joined(std::vector<UINT8> First, const std::vector<UINT8> &Second) {
  First.insert(First.end(), Second.begin(), Second.end());
  return First;
}

// The ICMP message of the fixture's ping, or of the answer to it.
std::vector<UINT8> PingMessage(UINT8 Type) {
  std::vector<UINT8> Message = {Type, 0, 0, 0, 0, 1, 0, 1};
  // Summed while the checksum bytes are still zero. The ones' complement sum can be stored in the
  // byte order it was read in, so no swap is needed; a request gets the bytes F7 FD.
  const UINT16 Sum = UINT16(~NetBlockChecksum(Message.data(), 8));
  __builtin_memcpy(&Message[2], &Sum, 2);
  return Message;
}

UINT32 AddressAt(const std::vector<UINT8> &Header, std::size_t At) {
  return UINT32(Header[At]) << 24 | UINT32(Header[At + 1]) << 16 | UINT32(Header[At + 2]) << 8 | Header[At + 3];
}

TEST_F(Ip4IpSec, EveryDatagramInAndOutPassesIpSecOnceItIsInstalled) {
  ConfigureUdp(Ip4);
  ASSERT_EQ(Send({Pattern(30)}), EFI_SUCCESS);
  Link->CompleteSends();
  EXPECT_TRUE(IpSec.Calls.empty()) << "not installed yet";
  Install();

  ASSERT_EQ(Send({Pattern(30, 1), Pattern(20, 2)}, {1, 1, 1, 0}), EFI_SUCCESS);
  EXPECT_EQ(SentPayload(Link->Wire.size() - 1), Joined(Pattern(30, 1), Pattern(20, 2))) << "let through as it was";
  Link->CompleteSends();
  EFI_IP4_COMPLETION_TOKEN Rx{Event2(), EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Rx), EFI_SUCCESS);
  Datagram In;
  In.Options = {1, 1, 1, 0};
  In.Payload = Pattern(40, 3);
  Link->Deliver(In.Bytes());
  ASSERT_EQ(Rx.Status, EFI_SUCCESS);
  EXPECT_EQ(Rx.Packet.RxData->DataLength, 40u);
  gBS->SignalEvent(Rx.Packet.RxData->RecycleSignal);
  EXPECT_TRUE(AnswersPing());

  // The calls in the order they were made. The ping accounts for two of them, the request coming
  // in and the driver's own reply going out, so traffic without a child passes IPsec too.
  struct Expected {
    EFI_IPSEC_TRAFFIC_DIR Direction;
    UINT8 Protocol;
    IP4_ADDR Src, Dst;
    std::vector<UINT8> Options;
    std::vector<std::vector<UINT8>> Fragments;
  } Cases[] = {
      {EfiIPsecOutBound, 17, kStation, kPeer, {1, 1, 1, 0}, {Pattern(30, 1), Pattern(20, 2)}},
      {EfiIPsecInBound, 17, kPeer, kStation, {1, 1, 1, 0}, {Pattern(40, 3)}},
      {EfiIPsecInBound, IP4_PROTO_ICMP, kPeer, kStation, {}, {PingMessage(ICMP_ECHO_REQUEST)}},
      {EfiIPsecOutBound, IP4_PROTO_ICMP, kStation, kPeer, {}, {PingMessage(ICMP_ECHO_REPLY)}},
  };
  ASSERT_EQ(IpSec.Calls.size(), std::size(Cases));
  for (std::size_t Index = 0; Index < std::size(Cases); Index++) {
    const TestIpSec::Call &Call = IpSec.Calls[Index];
    const Expected &Want = Cases[Index];
    EXPECT_EQ(Call.Nic, Link->Controller) << Index;
    EXPECT_EQ(Call.IpVer, IP_VERSION_4) << Index;
    EXPECT_EQ(Call.Direction, Want.Direction) << Index;
    EXPECT_EQ(Call.Header[0], 0x40 | (20 + Want.Options.size()) / 4) << Index;
    EXPECT_EQ(Call.Header[9], Want.Protocol) << Index;
    EXPECT_TRUE(Call.LastHeadIsProtocol) << Index;
    EXPECT_EQ(AddressAt(Call.Header, 12), Want.Src) << Index;
    EXPECT_EQ(AddressAt(Call.Header, 16), Want.Dst) << Index;
    EXPECT_EQ(Call.Options, Want.Options) << Index;
    EXPECT_EQ(Call.Fragments, Want.Fragments) << Index;
  }
  EXPECT_EQ(AddressAt(IpSec.Calls[1].Header, 0) & 0xFFFF, 64u) << "the received total length";
}

TEST_F(Ip4IpSec, WhileDisabledIpSecSeesNothingAndTheLinkCarriesItsWholeSize) {
  ConfigureUdp(Ip4);
  Install();
  struct Step {
    BOOLEAN Disabled;
    std::size_t Calls;
    UINT32 MaxPacketSize;
  } Steps[] = {{FALSE, 1, 1426}, {TRUE, 1, 1480}, {FALSE, 2, 1426}};
  for (const Step &S : Steps) {
    // Flipped on the installed protocol without telling the driver, which therefore has to read
    // the flag each time. The size reported differs by 54 bytes, 1480 against 1426.
    IpSec.Protocol.DisabledFlag = S.Disabled;
    const std::size_t Sent = Link->Wire.size();
    ASSERT_EQ(Send({Pattern(100)}), EFI_SUCCESS);
    EXPECT_EQ(IpSec.Calls.size(), S.Calls) << "disabled " << int(S.Disabled);
    EXPECT_EQ(MaxPacketSize(), S.MaxPacketSize) << "disabled " << int(S.Disabled);
    ASSERT_EQ(Link->Wire.size(), Sent + 1);
    EXPECT_EQ(SentPayload(Sent), Pattern(100));
    Link->CompleteSends();
  }
}

TEST_F(Ip4IpSec, WhileEnabledIpSecIsLeftRoomInFragmentsAndInARawChildsDatagrams) {
  ConfigureUdp(Ip4);
  Install();
  // The largest payload that goes unfragmented is 1426. A byte more is cut at 1424, the nearest
  // multiple of 8 below, as fragment offsets require: 1427 leaves 3 bytes and 1480 leaves 56, each
  // with 20 bytes of header, and that last piece is sent first.
  struct Case {
    std::size_t Payload;
    std::vector<std::size_t> Frames;  // in wire order
  } Cases[] = {{1426, {1446}}, {1427, {23, 1444}}, {1480, {76, 1444}}};
  for (const Case &C : Cases) {
    const std::size_t Sent = Link->Wire.size();
    ASSERT_EQ(Send({Pattern(C.Payload)}), EFI_SUCCESS);
    std::vector<std::size_t> Frames;
    for (std::size_t Index = Sent; Index < Link->Wire.size(); Index++) {
      Frames.push_back(Link->Wire[Index].Bytes.size());
    }
    EXPECT_EQ(Frames, C.Frames) << C.Payload;
    EXPECT_EQ(SentPayload(Sent), Pattern(C.Payload)) << C.Payload;
    Link->CompleteSends();
  }

  EFI_HANDLE RawHandle = nullptr;
  ASSERT_EQ(Service->CreateChild(Service, &RawHandle), EFI_SUCCESS);
  EFI_IP4_PROTOCOL *Raw = nullptr;
  gBS->HandleProtocol(RawHandle, &gEfiIp4ProtocolGuid, (VOID **)&Raw);
  ConfigureUdp(Raw, TRUE);
  // A raw child brings its own header, so here 1426 bounds the whole datagram, header included:
  // 1406 bytes of payload go out and 1407 are refused. Nothing is cut into fragments for it.
  for (std::size_t Total : {1426u, 1427u}) {
    Datagram Out;
    Out.Src = kStation;
    Out.Dst = kPeer;
    Out.Fragment = IP4_HEAD_DF_MASK;
    Out.Payload = Pattern(Total - 20);
    const std::size_t Sent = Link->Wire.size();
    EXPECT_EQ(Send({Out.Bytes()}, {}, Raw), Total <= 1426 ? EFI_SUCCESS : EFI_BAD_BUFFER_SIZE) << Total;
    EXPECT_EQ(Link->Wire.size(), Sent + (Total <= 1426 ? 1 : 0)) << Total;
    Link->CompleteSends();
  }
  EXPECT_EQ(Service->DestroyChild(Service, RawHandle), EFI_SUCCESS);
}

TEST_F(Ip4IpSec, ADatagramIpSecReplacesGoesOutAsReplacedAndIsRecycledOnceItIsSent) {
  ConfigureUdp(Ip4);
  Install();
  // The token map's first items and the routes' cache entries.
  ASSERT_EQ(Send({Pattern(10)}), EFI_SUCCESS);
  Link->CompleteSends();
  EXPECT_TRUE(AnswersPing());
  // Only the outbound side is replaced, so the ping request still reaches the driver unchanged and
  // just the reply becomes the replacement.
  IpSec.ReplaceOutbound = TRUE;
  IpSec.NewProtocol = kEsp;
  struct Case {
    const char *Name;
    bool Echo;  // the driver's own reply, else a child's transmit
    std::size_t Replacement;
    std::size_t Frames;
  } Cases[] = {
      {"a child's datagram", false, 100, 1},
      {"a child's datagram grown past the link", false, 2000, 2},
      {"the driver's echo reply", true, 100, 1},
  };
  for (const Case &C : Cases) {
    IpSec.Replacement = Pattern(C.Replacement, 9);
    IpSec.Recycled = 0;
    // Taken after the warm-up sends above, so that lasting allocations are already counted and any
    // difference is a leak of this case.
    const std::size_t Pool = PoolBlocks();
    const std::size_t Sent = Link->Wire.size();
    if (C.Echo) {
      EXPECT_TRUE(AnswersPing()) << C.Name;
    } else {
      ASSERT_EQ(Send({Pattern(50)}), EFI_SUCCESS) << C.Name;
      EXPECT_EQ(IpSec.Recycled, 0) << C.Name << ": the frames still hold it";
      EXPECT_EQ(Transmits.back().Token.Status, EFI_NOT_READY) << C.Name;
      Link->CompleteSends();
      EXPECT_EQ(Transmits.back().Token.Status, EFI_SUCCESS) << C.Name;
    }
    ASSERT_EQ(Link->Wire.size(), Sent + C.Frames) << C.Name;
    EXPECT_EQ(Link->Wire.back().Bytes[9], kEsp) << C.Name;
    EXPECT_EQ(SentPayload(Sent), IpSec.Replacement) << C.Name;
    // 2000 bytes do not fit one frame, so the driver has to fragment after IPsec, and the
    // replacement is recycled once for both frames and not once for each.
    EXPECT_EQ(IpSec.Recycled, 1) << C.Name;
    EXPECT_EQ(PoolBlocks(), Pool) << C.Name;
  }
}

TEST_F(Ip4IpSec, ADatagramIpSecReplacesOnTheWayInIsDeliveredAsReplacedAndRecycledWithItsFrame) {
  ConfigureUdp(Ip4);
  Install();
  IpSec.ReplaceInbound = TRUE;
  Datagram Inner;
  Inner.Src = 0x0A000009;
  Inner.Payload = Pattern(60, 4);
  // The correct checksum of Inner is the bytes 54 5C, so 0x4242 breaks the third case's header and
  // the driver must drop it after IPsec had accepted it.
  struct Case {
    const char *Name;
    bool ClearHeader;
    std::vector<UINT8> Replacement;
    IP4_ADDR Src;  // 0: not delivered
    std::vector<UINT8> Data;
  } Cases[] = {
      {"the header kept, the protocol and data replaced", false, Pattern(30, 8), kPeer, Pattern(30, 8)},
      {"a whole datagram in place of the old one", true, Inner.Bytes(), Inner.Src, Inner.Payload},
      {"a whole datagram whose header is broken", true, Inner.Bytes(0x4242), 0, {}},
  };
  for (const Case &C : Cases) {
    IpSec.ClearHeader = C.ClearHeader;
    IpSec.NewProtocol = 17;
    IpSec.Replacement = C.Replacement;
    IpSec.Recycled = 0;
    const int FramesRecycled = Link->Recycled;
    EFI_IP4_COMPLETION_TOKEN Rx{Event, EFI_NOT_READY, {}};
    ASSERT_EQ(Ip4->Receive(Ip4, &Rx), EFI_SUCCESS) << C.Name;
    Datagram Esp;
    Esp.Protocol = kEsp;
    Esp.Options = {1, 1, 1, 0};
    Esp.Payload = Pattern(80, 2);
    Link->Deliver(Esp.Bytes());
    if (C.Src == 0) {
      EXPECT_EQ(Rx.Status, EFI_NOT_READY) << C.Name;
      // No child ever signals for a dropped datagram, so the driver has to release both IPsec's
      // data and the frame itself.
      EXPECT_EQ(IpSec.Recycled, 1) << C.Name;
      EXPECT_EQ(Link->Recycled, FramesRecycled + 1) << C.Name;
      // Rx is local to this pass of the loop, so the still pending token must be taken back before
      // it goes out of scope.
      EXPECT_EQ(Ip4->Cancel(Ip4, &Rx), EFI_SUCCESS);
      continue;
    }
    ASSERT_EQ(Rx.Status, EFI_SUCCESS) << C.Name;
    const EFI_IP4_RECEIVE_DATA *RxData = Rx.Packet.RxData;
    std::vector<UINT8> Data;
    for (UINT32 Index = 0; Index < RxData->FragmentCount; Index++) {
      const auto *Bytes = static_cast<const UINT8 *>(RxData->FragmentTable[Index].FragmentBuffer);
      Data.insert(Data.end(), Bytes, Bytes + RxData->FragmentTable[Index].FragmentLength);
    }
    EXPECT_EQ(Data, C.Data) << C.Name;
    EXPECT_EQ(RxData->Header->Protocol, 17) << C.Name;
    EXPECT_EQ(NetIp4FromAddress(RxData->Header->SourceAddress), C.Src) << C.Name;
    // In the first case the arriving datagram was 104 bytes long, so the driver must have set a
    // new total length; the checksum below holds only if it was computed again as well.
    EXPECT_EQ(ByteSwap16(RxData->Header->TotalLength), RxData->HeaderLength + C.Data.size()) << C.Name;
    EXPECT_EQ(NetBlockChecksum(reinterpret_cast<const UINT8 *>(RxData->Header), RxData->HeaderLength), 0xFFFF)
        << C.Name;
    EXPECT_EQ(IpSec.Recycled, 0) << C.Name << ": the child still reads it";
    EXPECT_EQ(Link->Recycled, FramesRecycled) << C.Name << ": IPsec's data may lie in the frame";
    gBS->SignalEvent(RxData->RecycleSignal);
    EXPECT_EQ(IpSec.Recycled, 1) << C.Name;
    EXPECT_EQ(Link->Recycled, FramesRecycled + 1) << C.Name;
  }
}

TEST_F(Ip4IpSec, ADatagramIpSecRefusesIsDroppedOnTheWayInAndFailsItsTransmitOnTheWayOut) {
  ConfigureUdp(Ip4);
  Install();
  IpSec.Answer = EFI_ACCESS_DENIED;
  ASSERT_EQ(Send({Pattern(50)}), EFI_ACCESS_DENIED);
  EXPECT_TRUE(Link->Wire.empty());
  EFI_IP4_COMPLETION_TOKEN Rx{Event2(), EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Rx), EFI_SUCCESS);
  const int FramesRecycled = Link->Recycled;
  Datagram In;
  In.Payload = Pattern(40);
  Link->Deliver(In.Bytes());
  EXPECT_EQ(Rx.Status, EFI_NOT_READY);
  EXPECT_EQ(Link->Recycled, FramesRecycled + 1);
  EXPECT_NE(Link->Receive, nullptr) << "the next receive is posted";
  EXPECT_FALSE(AnswersPing());

  IpSec.Answer = EFI_SUCCESS;
  EFI_IP4_PROTOCOL *Child = Ip4;
  EXPECT_EQ(Child->Transmit(Child, &Transmits.front().Token), EFI_SUCCESS) << "the refused token was let go";
}

TEST_F(Ip4IpSec, AReplacementThatCannotBeMadeOrSentIsRecycledAndTheCallerKeepsItsDatagram) {
  ConfigureUdp(Ip4);
  Install();
  ASSERT_EQ(Send({Pattern(10)}), EFI_SUCCESS);
  Link->CompleteSends();
  EFI_IP4_COMPLETION_TOKEN Rx{Event2(), EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Rx), EFI_SUCCESS);
  IpSec.Replacement = Pattern(40, 6);
  enum Path { kTransmit, kReceive, kReplyNowhere };
  struct Case {
    const char *Name;
    Path Via;
    std::uint64_t FailAllocation;
  } Cases[] = {
      {"a transmit's new head room", kTransmit, 1},
      {"a transmit's new packet", kTransmit, 2},
      {"a received datagram's wrap", kReceive, 1},
      {"a received datagram's new packet", kReceive, 2},
      {"an echo reply with no route back", kReplyNowhere, 0},
  };
  for (const Case &C : Cases) {
    IpSec.ReplaceOutbound = C.Via != kReceive;
    IpSec.ReplaceInbound = C.Via == kReceive;
    IpSec.FailAllocation = C.FailAllocation;
    IpSec.Recycled = 0;
    const std::size_t Pool = PoolBlocks();
    const std::size_t Sent = Link->Wire.size();
    if (C.Via == kTransmit) {
      EXPECT_EQ(Send({Pattern(50)}), EFI_OUT_OF_RESOURCES) << C.Name;
    } else {
      Datagram In;
      In.Src = C.Via == kReplyNowhere ? 0xC0A80909 : kPeer;  // off the subnet, with no gateway
      In.Protocol = C.Via == kReplyNowhere ? IP4_PROTO_ICMP : 17;
      In.Payload = C.Via == kReplyNowhere ? EchoRequest(16) : Pattern(40);
      Link->Deliver(In.Bytes());
      EXPECT_EQ(Rx.Status, EFI_NOT_READY) << C.Name;
    }
    // Disarms the failure, so that one not used up cannot strike in the checks or the next case.
    Machine.Failures().FailNth(0);
    EXPECT_EQ(Link->Wire.size(), Sent) << C.Name;
    // Each failure comes after IPsec handed over its data, so the driver owes exactly one recycle
    // even though nothing was sent or delivered.
    EXPECT_EQ(IpSec.Recycled, 1) << C.Name;
    EXPECT_EQ(PoolBlocks(), Pool) << C.Name;
  }
}

// The driver's watch for IPsec on a machine of its own, with images that come and go.
class Ip4IpSecWatch : public testing::Test {
 protected:
  Ip4IpSecWatch() {
    FakeMachine::Get().Reset();
    gBS = Machine.BootServices();
    Link = std::make_unique<FakeLink>();
    TestIpSec::Current = &IpSec;
    IpSec.Protocol.ProcessExt = ProcessExt;
  }
  ~Ip4IpSecWatch() override {
    mIpSec = nullptr;
    mIpSec2Installed = FALSE;
    TestIpSec::Current = nullptr;
    Link.reset();
  }
  hostfw::Machine Machine;
  std::unique_ptr<FakeLink> Link;
  TestIpSec IpSec;
};

TEST_F(Ip4IpSecWatch, FindsIpSecInstalledBeforeOrAfterTheDriverAndNeverAfterItsImageWent) {
  // The third case shows that unloading leaves both globals as they were; the fourth, that it ends
  // the watch, for otherwise a later installation would call into a driver that is gone.
  struct Case {
    const char *Name;
    bool InstallFirst, UnloadBeforeInstalling;
    BOOLEAN Found;
  } Cases[] = {
      {"installed before the driver came", true, false, TRUE},
      {"installed while the driver is there", false, false, TRUE},
      {"installed before, then the driver unloaded", true, true, TRUE},
      {"installed after the driver was unloaded", false, true, FALSE},
  };
  for (const Case &C : Cases) {
    EFI_HANDLE Image = nullptr, IpSecHandle = nullptr;
    EFI_LOADED_IMAGE_PROTOCOL Loaded{};
    gBS->InstallProtocolInterface(&Image, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &Loaded);
    gBS->InstallProtocolInterface(&Image, &gDpcProtocolGuid, EFI_NATIVE_INTERFACE, &Link->Dpc);
    const auto InstallIpSec = [&] {
      ASSERT_EQ(
          gBS->InstallProtocolInterface(&IpSecHandle, &gEfiIpSec2ProtocolGuid, EFI_NATIVE_INTERFACE, &IpSec.Protocol),
          EFI_SUCCESS);
    };
    if (C.InstallFirst) {
      InstallIpSec();
    }
    ASSERT_EQ(Ip4DriverInit(Image), EFI_SUCCESS) << C.Name;
    ASSERT_NE(Loaded.Unload, nullptr) << C.Name;
    bool Unloaded = false;
    if (C.UnloadBeforeInstalling) {
      EXPECT_EQ(Loaded.Unload(Image), EFI_SUCCESS) << C.Name;
      Unloaded = true;
    }
    if (!C.InstallFirst) {
      InstallIpSec();
    }
    EXPECT_EQ(mIpSec2Installed, C.Found) << C.Name;
    EXPECT_EQ(mIpSec, C.Found ? &IpSec.Protocol : nullptr) << C.Name;
    // IPsec must be gone before the next case, where the driver would otherwise find it from the
    // start.
    gBS->UninstallProtocolInterface(IpSecHandle, &gEfiIpSec2ProtocolGuid, &IpSec.Protocol);
    if (!Unloaded) {
      EXPECT_EQ(Loaded.Unload(Image), EFI_SUCCESS) << C.Name;
    }
    // Unloading does not clear them, and a value left from this case would pass for a find in the
    // next.
    mIpSec = nullptr;
    mIpSec2Installed = FALSE;
  }
}

}  // namespace
