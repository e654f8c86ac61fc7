// The driver over a fake link on a host machine: the binding, the configuration protocol and its
// variable, the address it applies, and what survives a restart.
#include "Ip4DriverFixture.h"

namespace {

TEST_F(Ip4Driver, AFreshControllerStoresItsStaticPolicyAndStartsOnce) {
  EXPECT_EQ(Binding->Supported(Binding, Link->Controller, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Start(), EFI_SUCCESS);
  ASSERT_NE(Config2, nullptr);
  // Starting alone writes the variable: 4 bytes of header, a 12-byte record and the 4-byte policy.
  EXPECT_EQ(Variable().size(), 20u);
  EXPECT_EQ(Binding->Start(Binding, Link->Controller, nullptr), EFI_ALREADY_STARTED);
  EXPECT_FALSE(AnswersPing()) << "no address yet";
}

TEST_F(Ip4Driver, AStaticAddressWithGatewaysIsAppliedStoredAndSurvivesARestart) {
  ASSERT_EQ(Start(), EFI_SUCCESS);
  ASSERT_EQ(SetManual(kManual), EFI_SUCCESS);
  ASSERT_EQ(SetGateways({10, 0, 0, 1, 10, 0, 0, 2}), EFI_SUCCESS);
  EXPECT_EQ(Variable().size(), 60u);
  EXPECT_TRUE(AnswersPing());

  UINTN Size = sizeof(EFI_IP4_CONFIG2_INTERFACE_INFO);
  alignas(8) UINT8 Info[256];
  // The first call offers room for the fixed record only and gets the needed size back in Size,
  // 128 + 36 = 164. The second call passes that size on, and Info's 256 bytes hold it.
  EXPECT_EQ(Config2->GetData(Config2, Ip4Config2DataTypeInterfaceInfo, &Size, Info), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Size, 128u + 3 * 12) << "the subnet and two default routes";
  ASSERT_EQ(Config2->GetData(Config2, Ip4Config2DataTypeInterfaceInfo, &Size, Info), EFI_SUCCESS);
  auto *Interface = reinterpret_cast<EFI_IP4_CONFIG2_INTERFACE_INFO *>(Info);
  EXPECT_EQ(std::u16string(Interface->Name), u"eth0");
  EXPECT_EQ(Interface->StationAddress.Addr[3], 5);
  EXPECT_EQ(Interface->RouteTableSize, 3u);

  Stop();
  EXPECT_EQ(Link->MnpChildren, 0);
  // Nothing is set after this start, so the address that answers and the gateways read below can
  // only come from the stored variable. Start also fetches Config2 anew.
  ASSERT_EQ(Start(), EFI_SUCCESS);
  EXPECT_TRUE(AnswersPing());
  UINT8 Gateways[16];
  Size = sizeof(Gateways);
  EXPECT_EQ(Config2->GetData(Config2, Ip4Config2DataTypeGateway, &Size, Gateways), EFI_SUCCESS);
  EXPECT_EQ(Size, 8u);
}

TEST_F(Ip4Driver, SetDataChecks) {
  ASSERT_EQ(Start(), EFI_SUCCESS);
  UINT8 Twelve[12] = {10, 0, 0, 5, 255, 255, 255, 0};
  // A manual address is exactly 4 bytes of address and 4 of mask; any other size is refused before
  // the contents matter.
  EXPECT_EQ(Config2->SetData(Config2, Ip4Config2DataTypeManualAddress, 12, Twelve), EFI_BAD_BUFFER_SIZE);
  const UINT8 BadMask[8] = {10, 0, 0, 5, 255, 0, 255, 0};
  EXPECT_EQ(SetManual(BadMask), EFI_INVALID_PARAMETER);
  ASSERT_EQ(SetManual(kManual), EFI_SUCCESS);
  ASSERT_EQ(SetGateways({10, 0, 0, 1}), EFI_SUCCESS);
  EXPECT_EQ(SetGateways({10, 0, 0, 9, 10, 0, 0, 9}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SetGateways({10, 1, 0, 1}), EFI_INVALID_PARAMETER) << "off the station's subnet";
  UINT8 Gateway[4];
  UINTN Size = sizeof(Gateway);
  EXPECT_EQ(Config2->GetData(Config2, Ip4Config2DataTypeGateway, &Size, Gateway), EFI_SUCCESS);
  EXPECT_EQ(Gateway[3], 1) << "the old gateway stays";

  UINT8 Dns[8] = {10, 0, 0, 2, 10, 0, 0, 3};
  ASSERT_EQ(Config2->SetData(Config2, Ip4Config2DataTypeDnsServer, 8, Dns), EFI_SUCCESS);
  const std::vector<UINT8> Stored = Variable();
  EFI_EVENT Event = nullptr;
  // Type 0 and no notify function, because CheckEvent refuses events of type EVT_NOTIFY_SIGNAL. A
  // successful check also clears the event.
  gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Event);
  ASSERT_EQ(Config2->RegisterDataNotify(Config2, Ip4Config2DataTypeDnsServer, Event), EFI_SUCCESS);
  // One event can watch a data type only once, and after it is unregistered a second removal finds
  // nothing.
  EXPECT_EQ(Config2->RegisterDataNotify(Config2, Ip4Config2DataTypeDnsServer, Event), EFI_ACCESS_DENIED);
  // The same two servers in another order count as no change: the variable keeps its old bytes,
  // yet the watcher is still signalled.
  UINT8 Reordered[8] = {10, 0, 0, 3, 10, 0, 0, 2};
  EXPECT_EQ(Config2->SetData(Config2, Ip4Config2DataTypeDnsServer, 8, Reordered), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(Event), EFI_SUCCESS) << "signalled even without a change";
  EXPECT_EQ(Variable(), Stored);
  UINT8 Zero[4] = {};
  EXPECT_EQ(Config2->SetData(Config2, Ip4Config2DataTypeDnsServer, 4, Zero), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Config2->UnregisterDataNotify(Config2, Ip4Config2DataTypeDnsServer, Event), EFI_SUCCESS);
  EXPECT_EQ(Config2->UnregisterDataNotify(Config2, Ip4Config2DataTypeDnsServer, Event), EFI_NOT_FOUND);
  gBS->CloseEvent(Event);

  // DHCP clears the static items, tells their watchers, and leaves only the policy stored.
  EFI_EVENT Manual = nullptr;
  gBS->CreateEvent(0, TPL_CALLBACK, nullptr, nullptr, &Manual);
  Config2->RegisterDataNotify(Config2, Ip4Config2DataTypeManualAddress, Manual);
  // The policy is a 4-byte item, so a UINT32 is passed with size 4.
  UINT32 Dhcp = Ip4Config2PolicyDhcp;
  EXPECT_EQ(Config2->SetData(Config2, Ip4Config2DataTypePolicy, 4, &Dhcp), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(Manual), EFI_SUCCESS);
  EXPECT_EQ(Variable().size(), 20u);
  // Under DHCP the manual address cannot be written by the caller, and the gateway set earlier is
  // gone rather than hidden.
  EXPECT_EQ(SetManual(kManual), EFI_WRITE_PROTECTED);
  Size = sizeof(Gateway);
  EXPECT_EQ(Config2->GetData(Config2, Ip4Config2DataTypeGateway, &Size, Gateway), EFI_NOT_FOUND);
  // Unregistered before it is closed, so the driver never holds a closed event.
  Config2->UnregisterDataNotify(Config2, Ip4Config2DataTypeManualAddress, Manual);
  gBS->CloseEvent(Manual);
  // Interface information is a known type that can only be read, hence write-protected. The
  // maximum is no type at all, hence unsupported.
  EXPECT_EQ(Config2->SetData(Config2, Ip4Config2DataTypeInterfaceInfo, 4, &Dhcp), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Config2->SetData(Config2, Ip4Config2DataTypeMaximum, 4, &Dhcp), EFI_UNSUPPORTED);
}

TEST_F(Ip4Driver, ADamagedVariableIsReplacedByTheDefaults) {
  // The size is that of a valid default variable, but the ten words of 0x5A5A sum to 0x38784,
  // which folds to 0x8787 and not 0xFFFF. The checksum gives the damage away.
  std::vector<UINT8> Bad(20, 0x5A);
  gRT->SetVariable(const_cast<CHAR16 *>(kVariable), &gEfiIp4Config2ProtocolGuid,
                   EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, Bad.size(), Bad.data());
  ASSERT_EQ(Start(), EFI_SUCCESS);
  const std::vector<UINT8> Now = Variable();
  ASSERT_EQ(Now.size(), 20u);
  // The size was 20 before the start too, so it is the checksum that proves the variable was
  // rewritten.
  EXPECT_EQ(NetBlockChecksum(Now.data(), 20), 0xFFFF);
}

}  // namespace

TEST_F(Ip4Driver, AnUnfinishedReassemblyIsFreedWhenItsTwoMinutesOfMachineTimeRunOut) {
  ASSERT_EQ(Start(), EFI_SUCCESS);
  ASSERT_EQ(SetManual(kManual), EFI_SUCCESS);
  Link->ArpCache[ByteSwap32(0x0A000002)] = EFI_MAC_ADDRESS{{2, 0, 0, 0, 0, 2}};
  // CR steps back from the protocol to the instance that contains it, and the service is found
  // from there. The test needs it to read the reassembly counters.
  IP4_SERVICE_DATA *IpSb =
      Ip4ServiceOfConfig2(CR(Config2, IP4_CONFIG2_INSTANCE, Ip4Config2, IP4_CONFIG2_INSTANCE_SIGNATURE));
  std::vector<UINT8> Message = {ICMP_ECHO_REQUEST, 0, 0, 0, 0, 1, 0, 1};
  // With the 8-byte echo header the message is 3000 bytes, which travels as pieces of 1480, 1480
  // and 40.
  const std::vector<UINT8> Data = Pattern(2992);
  Message.insert(Message.end(), Data.begin(), Data.end());
  const UINT16 Sum = UINT16(~NetBlockChecksum(Message.data(), UINT32(Message.size())));
  __builtin_memcpy(&Message[2], &Sum, 2);
  const auto Piece = [&](UINT16 Id, UINT32 Offset) {
    Datagram Fragment;
    Fragment.Id = Id;
    Fragment.Protocol = IP4_PROTO_ICMP;
    const UINT32 Len = std::min<UINT32>(1480, UINT32(Message.size()) - Offset);
    // Offsets count in units of 8 bytes: 1480 becomes 185 and 2960 becomes 370. The more-fragments
    // bit is set while data follows, so the last piece, ending at 2960 + 40 = 3000, goes without
    // it.
    Fragment.Fragment = UINT16(Offset / 8) | (Offset + Len < Message.size() ? IP4_HEAD_MF_MASK : 0);
    Fragment.Payload.assign(Message.begin() + Offset, Message.begin() + Offset + Len);
    Link->Deliver(Fragment.Bytes());
  };
  // The tick runs on machine time: each second stalled is one tick.
  const auto Wait = [](int Seconds) {
    for (int Second = 0; Second < Seconds; Second++) {
      gBS->Stall(1000000);
    }
  };
  struct Case {
    int Seconds;
    bool Answered;
  } Cases[] = {{119, true}, {121, false}};
  UINT16 Id = 0x700;
  for (const Case &C : Cases) {
    // Each case has its own datagram id, so its pieces cannot join a reassembly left by the case
    // before.
    Piece(++Id, 0);
    EXPECT_EQ(IpSb->Assemble.Count, 1u);
    Wait(C.Seconds);
    EXPECT_EQ(IpSb->Assemble.Count, C.Answered ? 1u : 0u) << C.Seconds << " s";
    EXPECT_EQ(IpSb->Assemble.HeldFragments, C.Answered ? 1u : 0u) << C.Seconds << " s";
    const std::size_t Sent = Link->Wire.size();
    Piece(Id, 1480);
    Piece(Id, 2960);
    // The echo is answered only if the first piece was still held when the other two came. The
    // reply is itself larger than one frame, so the test asks whether anything was sent and not
    // for one frame.
    EXPECT_EQ(Link->Wire.size() != Sent, C.Answered) << C.Seconds << " s";
    Link->CompleteSends();
    // In the 121-second case the two late pieces have opened a reassembly that lacks its
    // beginning. Another full wait shows that it runs out as well.
    Wait(121);
    EXPECT_EQ(IpSb->Assemble.Count, 0u) << "what never completes is freed";
  }
}

namespace {

TEST_F(Ip4Child, ReceivesItsProtocolInNetworkOrderAndRecyclesIt) {
  EFI_IP4_CONFIG_DATA Config = Udp();
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  EFI_IP4_COMPLETION_TOKEN Token{Event, EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Token), EFI_SUCCESS);
  // A different token with the same event: an event already waiting in the receive queue is enough
  // to refuse it.
  EFI_IP4_COMPLETION_TOKEN Twin{Event, EFI_NOT_READY, {}};
  EXPECT_EQ(Ip4->Receive(Ip4, &Twin), EFI_ACCESS_DENIED);
  Datagram Other;
  Other.Dst = 0x0A000005;
  Other.Protocol = 6;
  Other.Payload = Pattern(10);
  Link->Deliver(Other.Bytes());
  // The datagram was for this station, so only its protocol, 6 against the configured 17, keeps it
  // from the child. The token stays queued for the next one.
  EXPECT_EQ(Token.Status, EFI_NOT_READY) << "another protocol";
  Datagram Mine = Other;
  Mine.Protocol = 17;
  Mine.Payload = Pattern(30, 9);
  Link->Deliver(Mine.Bytes());
  ASSERT_EQ(Token.Status, EFI_SUCCESS);
  EFI_IP4_RECEIVE_DATA *RxData = Token.Packet.RxData;
  EXPECT_EQ(RxData->DataLength, 30u);
  EXPECT_EQ(RxData->HeaderLength, 20u);
  // 20 bytes of header and 30 of data. The child sees the header in network order, so the expected
  // value is swapped.
  EXPECT_EQ(RxData->Header->TotalLength, ByteSwap16(50));
  EXPECT_EQ(RxData->Header->SourceAddress.Addr[3], 2);
  EXPECT_EQ(std::vector<UINT8>(static_cast<UINT8 *>(RxData->FragmentTable[0].FragmentBuffer),
                               static_cast<UINT8 *>(RxData->FragmentTable[0].FragmentBuffer) + 30),
            Pattern(30, 9));
  // The received data must be read before the recycle event is signalled, since that is what
  // returns the frame to the link.
  const int Recycled = Link->Recycled;
  gBS->SignalEvent(RxData->RecycleSignal);
  EXPECT_EQ(Link->Recycled, Recycled + 1) << "the frame goes back";
}

TEST_F(Ip4Child, TransmitsAndCancels) {
  EFI_IP4_CONFIG_DATA Config = Udp();
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  std::vector<UINT8> Data = Pattern(100);
  EFI_IP4_TRANSMIT_DATA TxData{};
  TxData.DestinationAddress = {{10, 0, 0, 2}};
  TxData.TotalDataLength = 100;
  TxData.FragmentCount = 1;
  TxData.FragmentTable[0] = {100, Data.data()};
  EFI_IP4_COMPLETION_TOKEN Token{Event, EFI_SUCCESS, {}};
  Token.Packet.TxData = &TxData;
  ASSERT_EQ(Ip4->Transmit(Ip4, &Token), EFI_SUCCESS);
  // The token is still in flight, so it cannot be queued again until the link completes it.
  EXPECT_EQ(Ip4->Transmit(Ip4, &Token), EFI_ACCESS_DENIED);
  ASSERT_EQ(Link->Wire.size(), 1u);
  // 100 bytes of data behind a 20-byte header, whose byte 9 is the protocol.
  EXPECT_EQ(Link->Wire[0].Bytes.size(), 120u);
  EXPECT_EQ(Link->Wire[0].Bytes[9], 17);
  // The token started as EFI_SUCCESS, so Transmit itself set it to not ready. It turns to success
  // only when the link completes the frame.
  EXPECT_EQ(Token.Status, EFI_NOT_READY);
  Link->CompleteSends();
  EXPECT_EQ(Token.Status, EFI_SUCCESS);

  // The fragment still holds 100 bytes. The token is free again by now, so the mismatch is what is
  // refused.
  TxData.TotalDataLength = 99;
  EXPECT_EQ(Ip4->Transmit(Ip4, &Token), EFI_INVALID_PARAMETER) << "fragments that do not add up";

  EFI_IP4_COMPLETION_TOKEN Rx{Event, EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Rx), EFI_SUCCESS);
  EFI_IP4_COMPLETION_TOKEN Unknown{Event, EFI_NOT_READY, {}};
  // Unknown shares its event with the queued Rx and is still not found: cancelling goes by the
  // token. A null token cancels everything that waits, which ends Rx as aborted.
  EXPECT_EQ(Ip4->Cancel(Ip4, &Unknown), EFI_NOT_FOUND);
  EXPECT_EQ(Ip4->Cancel(Ip4, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Rx.Status, EFI_ABORTED);
}

TEST_F(Ip4Child, ConfigurationRules) {
  EFI_IP4_CONFIG_DATA Config = Udp();
  Config.UseDefaultAddress = FALSE;
  Config.StationAddress = {{10, 0, 0, 0}};
  Config.SubnetMask = {{255, 0, 0, 0}};
  EXPECT_EQ(Ip4->Configure(Ip4, &Config), EFI_INVALID_PARAMETER);
  Config.StationAddress = {{10, 0, 0, 7}};
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  EFI_IP4_CONFIG_DATA Moved = Config;
  Moved.StationAddress = {{10, 0, 0, 8}};
  // A configured child cannot change its address without a reset, but it can change settings such
  // as the time to live. The address ending in 7 below shows that the refused call left nothing
  // behind.
  EXPECT_EQ(Ip4->Configure(Ip4, &Moved), EFI_ALREADY_STARTED);
  Config.TimeToLive = 9;
  EXPECT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  EFI_IP4_MODE_DATA Mode{};
  ASSERT_EQ(Ip4->GetModeData(Ip4, &Mode, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Mode.IsStarted);
  EXPECT_EQ(Mode.ConfigData.StationAddress.Addr[3], 7);
  EXPECT_EQ(Mode.IcmpTypeCount, 23u);
  // 1500 bytes of Ethernet payload less a 20-byte IPv4 header.
  EXPECT_EQ(Mode.MaxPacketSize, 1480u);
  // A null configuration resets the child, and calls that need a configured one are refused from
  // then on.
  EXPECT_EQ(Ip4->Configure(Ip4, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Ip4->Poll(Ip4), EFI_NOT_STARTED);
  // A controller stop that names no child leaves a service with children alone.
  EXPECT_EQ(Binding->Stop(Binding, Link->MnpChildHandles[0], 0, nullptr), EFI_SUCCESS);
  EXPECT_NE(Config2, nullptr);
  EFI_IP4_CONFIG2_PROTOCOL *Still = nullptr;
  EXPECT_EQ(gBS->HandleProtocol(Link->Controller, &gEfiIp4Config2ProtocolGuid, (VOID **)&Still), EFI_SUCCESS);
}

TEST_F(Ip4Child, JoinsGroupsItReportsAndLeavesThemWhenDestroyed) {
  EFI_IPv4_ADDRESS Group{{239, 1, 2, 3}}, Unicast{{192, 168, 1, 1}};
  EXPECT_EQ(Ip4->Groups(Ip4, TRUE, &Group), EFI_NOT_STARTED);
  EFI_IP4_CONFIG_DATA Config = Udp();
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  EXPECT_EQ(Ip4->Groups(Ip4, TRUE, &Unicast), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Ip4->Groups(Ip4, TRUE, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Ip4->Groups(Ip4, TRUE, &Group), EFI_SUCCESS);
  EFI_IP4_MODE_DATA Mode{};
  ASSERT_EQ(Ip4->GetModeData(Ip4, &Mode, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Mode.GroupCount, 1u);
  EXPECT_EQ(Mode.GroupTable[0].Addr[3], 3);

  // A datagram to the group reaches the member; one to a group it has not joined does not.
  EFI_IP4_COMPLETION_TOKEN Token{Event, EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Token), EFI_SUCCESS);
  Datagram ToGroup;
  ToGroup.Dst = 0xEF010204;
  ToGroup.Payload = Pattern(12);
  Link->Deliver(ToGroup.Bytes(), FALSE);
  EXPECT_EQ(Token.Status, EFI_NOT_READY);
  ToGroup.Dst = 0xEF010203;
  Link->Deliver(ToGroup.Bytes(), FALSE);
  ASSERT_EQ(Token.Status, EFI_SUCCESS);
  gBS->SignalEvent(Token.Packet.RxData->RecycleSignal);

  // The all-systems group and the one this child joined.
  ASSERT_EQ(Link->Joined.size(), 2u);
  const std::size_t Sent = Link->Wire.size();
  ASSERT_EQ(Service->DestroyChild(Service, Child), EFI_SUCCESS);
  // Keeps TearDown from destroying the child a second time.
  Child = nullptr;
  EXPECT_EQ(Link->Joined.size(), 1u) << "only the all-systems group is left";
  ASSERT_EQ(Link->Wire.size(), Sent + 1);
  // Byte 24 is the first of the IGMP message, behind a 20-byte header and 4 bytes of options. 0x17
  // is the version 2 leave.
  EXPECT_EQ(Link->Wire.back().Bytes[24], 0x17) << "the leave";
  Link->CompleteSends();
}

// A redirect names the datagram it is about by the first bytes of its header.
std::vector<UINT8> Redirect(IP4_ADDR Gateway, IP4_ADDR InnerSrc, IP4_ADDR InnerDst) {
  Datagram Inner;
  Inner.Src = InnerSrc;
  Inner.Dst = InnerDst;
  Inner.Payload = Pattern(8);
  std::vector<UINT8> Message = {
      5, 1, 0, 0, UINT8(Gateway >> 24), UINT8(Gateway >> 16), UINT8(Gateway >> 8), UINT8(Gateway)};
  const std::vector<UINT8> Quoted = Inner.Bytes();
  Message.insert(Message.end(), Quoted.begin(), Quoted.end());
  const UINT16 Sum = UINT16(~NetBlockChecksum(Message.data(), UINT32(Message.size())));
  __builtin_memcpy(&Message[2], &Sum, 2);
  return Message;
}

TEST_F(Ip4Child, ARedirectMovesTheCachedNextHopOnlyWhenTheCurrentGatewaySendsIt) {
  constexpr IP4_ADDR kFar = 0xC0A80909;  // 192.168.9.9, behind the gateways
  // The last byte of each link address is the host's number, so a sent frame shows which router it
  // went to. Having all three cached lets every frame leave at once.
  for (UINT8 Host = 1; Host <= 3; Host++) {
    Link->ArpCache[ByteSwap32(0x0A000000 | Host)] = EFI_MAC_ADDRESS{{2, 0, 0, 0, 0, Host}};
  }
  ASSERT_EQ(SetGateways({10, 0, 0, 1}), EFI_SUCCESS);
  EFI_IP4_CONFIG_DATA Config = Udp();
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  std::vector<UINT8> Data = Pattern(20);
  // The link address the next datagram to the far host goes to.
  const auto NextHop = [&]() {
    EFI_IP4_TRANSMIT_DATA TxData{};
    TxData.DestinationAddress = NetIp4ToAddress(kFar);
    TxData.TotalDataLength = 20;
    TxData.FragmentCount = 1;
    TxData.FragmentTable[0] = {20, Data.data()};
    EFI_IP4_COMPLETION_TOKEN Token{Event, EFI_SUCCESS, {}};
    Token.Packet.TxData = &TxData;
    EXPECT_EQ(Ip4->Transmit(Ip4, &Token), EFI_SUCCESS);
    const UINT8 Host = Link->Wire.empty() ? 0 : Link->Wire.back().Dst.Addr[5];
    // The token and its data live on this function's stack, so the transmit must be completed
    // before it returns.
    Link->CompleteSends();
    return Host;
  };
  ASSERT_EQ(NextHop(), 1);
  struct Case {
    const char *Name;
    IP4_ADDR From, Gateway, InnerSrc;
    UINT8 Then;
  } Cases[] = {
      {"from a router that is not the next hop", 0x0A000003, 0x0A000002, 0x0A000005, 1},
      {"to a gateway off the subnet", 0x0A000001, 0x0B000002, 0x0A000005, 1},
      {"about a datagram another host sent", 0x0A000001, 0x0A000002, 0x0A000009, 1},
      {"from the next hop, to a gateway on the subnet", 0x0A000001, 0x0A000002, 0x0A000005, 2},
      {"from the first gateway, no longer the next hop", 0x0A000001, 0x0A000003, 0x0A000005, 2},
  };
  for (const Case &C : Cases) {
    Datagram In;
    In.Src = C.From;
    In.Protocol = IP4_PROTO_ICMP;
    In.Payload = Redirect(C.Gateway, C.InnerSrc, kFar);
    Link->Deliver(In.Bytes());
    EXPECT_EQ(NextHop(), C.Then) << C.Name;
  }
}

TEST_F(Ip4Child, AnIcmpErrorReachesOnlyChildrenOfItsProtocolThatAcceptErrors) {
  EFI_HANDLE Other = nullptr;
  ASSERT_EQ(Service->CreateChild(Service, &Other), EFI_SUCCESS);
  EFI_IP4_PROTOCOL *Deaf = nullptr;
  gBS->HandleProtocol(Other, &gEfiIp4ProtocolGuid, (VOID **)&Deaf);
  EFI_IP4_CONFIG_DATA Config = Udp();
  ASSERT_EQ(Deaf->Configure(Deaf, &Config), EFI_SUCCESS);
  // The two children differ only in this setting, so it alone decides which of them hears the
  // error.
  Config.AcceptIcmpErrors = TRUE;
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  EFI_IP4_COMPLETION_TOKEN Heard{Event, EFI_NOT_READY, {}}, Unheard{Event2(), EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Heard), EFI_SUCCESS);
  ASSERT_EQ(Deaf->Receive(Deaf, &Unheard), EFI_SUCCESS);

  // Redirect serves as a template for the quoted datagram, from the station to 10.0.0.2. Type and
  // code are then overwritten with 3 and 3, port unreachable.
  std::vector<UINT8> Unreachable = Redirect(0, 0x0A000005, 0x0A000002);
  Unreachable[0] = 3;  // destination unreachable, about a UDP datagram of ours
  Unreachable[1] = 3;
  Unreachable[2] = Unreachable[3] = 0;
  // The quoted header begins at 8 and its protocol is byte 9 of it. This is the protocol matched
  // against the children's, not the outer ICMP.
  Unreachable[8 + 9] = 6;
  Datagram Tcp;
  Tcp.Protocol = IP4_PROTO_ICMP;
  Tcp.Payload = Unreachable;
  Link->Deliver(Tcp.Bytes());
  EXPECT_EQ(Heard.Status, EFI_NOT_READY) << "an error about a TCP datagram";
  Unreachable[8 + 9] = 17;
  Tcp.Payload = Unreachable;
  Link->Deliver(Tcp.Bytes());
  ASSERT_EQ(Heard.Status, EFI_ICMP_ERROR);
  // The child gets the whole ICMP message: 8 bytes of its own, 20 of quoted header and 8 of quoted
  // data. The status is an error, yet the data is there and has to be recycled.
  EXPECT_EQ(Heard.Packet.RxData->DataLength, 36u);
  EXPECT_EQ(Unheard.Status, EFI_NOT_READY);
  gBS->SignalEvent(Heard.Packet.RxData->RecycleSignal);
  // TearDown knows only Child, so a test destroys any further child itself.
  EXPECT_EQ(Service->DestroyChild(Service, Other), EFI_SUCCESS);
}

TEST_F(Ip4Child, ARawAndANormalChildEachReadTheDatagramAsItWasOnTheWire) {
  EFI_HANDLE Other = nullptr;
  ASSERT_EQ(Service->CreateChild(Service, &Other), EFI_SUCCESS);
  EFI_IP4_PROTOCOL *Raw = nullptr;
  gBS->HandleProtocol(Other, &gEfiIp4ProtocolGuid, (VOID **)&Raw);
  EFI_IP4_CONFIG_DATA Config = Udp();
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  Config.RawData = TRUE;
  ASSERT_EQ(Raw->Configure(Raw, &Config), EFI_SUCCESS);
  EFI_IP4_COMPLETION_TOKEN Normal{Event, EFI_NOT_READY, {}}, Whole{Event2(), EFI_NOT_READY, {}};
  ASSERT_EQ(Ip4->Receive(Ip4, &Normal), EFI_SUCCESS);
  ASSERT_EQ(Raw->Receive(Raw, &Whole), EFI_SUCCESS);

  Datagram In;
  // Three no-operation options and an end make the header 24 bytes, so the options can be told
  // from the data.
  In.Options = {1, 1, 1, 0};
  In.Payload = Pattern(40, 3);
  const std::vector<UINT8> Wire = In.Bytes();
  Link->Deliver(Wire);
  ASSERT_EQ(Normal.Status, EFI_SUCCESS);
  ASSERT_EQ(Whole.Status, EFI_SUCCESS);
  // Joins the fragments in table order, so the comparison does not depend on how the driver splits
  // the data.
  const auto Bytes = [](const EFI_IP4_RECEIVE_DATA *RxData) {
    std::vector<UINT8> Out;
    for (UINT32 Index = 0; Index < RxData->FragmentCount; Index++) {
      const auto *Data = static_cast<const UINT8 *>(RxData->FragmentTable[Index].FragmentBuffer);
      Out.insert(Out.end(), Data, Data + RxData->FragmentTable[Index].FragmentLength);
    }
    return Out;
  };
  EFI_IP4_RECEIVE_DATA *RawData = Whole.Packet.RxData, *NormalData = Normal.Packet.RxData;
  // A raw child gets no separate header: its fragments carry all 24 + 40 = 64 bytes, header
  // included.
  EXPECT_EQ(RawData->HeaderLength, 0u);
  EXPECT_EQ(RawData->Header, nullptr);
  EXPECT_EQ(Bytes(RawData), Wire);
  gBS->SignalEvent(RawData->RecycleSignal);
  // Read after the raw child has recycled its copy of the same datagram: one child's release must
  // not take the data from the other.
  const auto *Header = reinterpret_cast<const UINT8 *>(NormalData->Header);
  EXPECT_EQ(std::vector<UINT8>(Header, Header + NormalData->HeaderLength),
            std::vector<UINT8>(Wire.begin(), Wire.begin() + 24));
  EXPECT_EQ(NormalData->OptionsLength, 4u);
  EXPECT_EQ(Bytes(NormalData), In.Payload);
  gBS->SignalEvent(NormalData->RecycleSignal);
  EXPECT_EQ(Service->DestroyChild(Service, Other), EFI_SUCCESS);
}

TEST_F(Ip4Child, ARawChildSendsItsOwnHeader) {
  EFI_IP4_CONFIG_DATA Config = Udp();
  Config.RawData = TRUE;
  ASSERT_EQ(Ip4->Configure(Ip4, &Config), EFI_SUCCESS);
  Datagram Out;
  Out.Src = 0x0A000005;
  Out.Dst = 0x0A000002;
  Out.Id = 0x4242;
  Out.Fragment = IP4_HEAD_DF_MASK;
  Out.Options = {1, 1, 1, 0};
  Out.Payload = Pattern(30, 4);
  std::vector<UINT8> Bytes = Out.Bytes();
  const auto Send = [&](std::vector<UINT32> Lengths) {
    // The fragment table runs on past the record's end.
    std::vector<UINT64> Room((sizeof(EFI_IP4_TRANSMIT_DATA) + Lengths.size() * sizeof(EFI_IP4_FRAGMENT_DATA)) / 8 + 1);
    auto *TxData = reinterpret_cast<EFI_IP4_TRANSMIT_DATA *>(Room.data());
    UINT32 At = 0;
    for (std::size_t Index = 0; Index < Lengths.size(); Index++) {
      // The fragments are neighbouring slices of Bytes, so together they give the datagram however
      // it is cut.
      TxData->FragmentTable[Index] = {Lengths[Index], Bytes.data() + At};
      At += Lengths[Index];
    }
    TxData->TotalDataLength = At;
    TxData->FragmentCount = UINT32(Lengths.size());
    EFI_IP4_COMPLETION_TOKEN Token{Event, EFI_SUCCESS, {}};
    Token.Packet.TxData = TxData;
    const EFI_STATUS Status = Ip4->Transmit(Ip4, &Token);
    EXPECT_EQ(TxData->FragmentTable[0].FragmentLength, Lengths[0]) << "the caller's table is left as it was";
    EXPECT_EQ(TxData->FragmentTable[0].FragmentBuffer, Bytes.data());
    Link->CompleteSends();
    return Status;
  };
  // Of the 54 bytes, the first 27 hold the 24-byte header and 3 bytes of data, so the driver has
  // to split a fragment between the two.
  ASSERT_EQ(Send({27, 27}), EFI_SUCCESS);
  ASSERT_EQ(Link->Wire.size(), 1u);
  EXPECT_EQ(Link->Wire[0].Bytes, Bytes) << "the header as given, its options and the data behind it";
  ASSERT_EQ(Send({24, 30}), EFI_SUCCESS) << "a first fragment that is the header alone";
  EXPECT_EQ(Link->Wire.back().Bytes, Bytes);

  struct Case {
    const char *Name;
    std::vector<UINT32> Lengths;
    UINT8 VersionAndLength;
    UINT16 Fragment;
    EFI_STATUS Status;
  } Cases[] = {
      {"a first fragment shorter than a header", {19, 35}, 0x46, IP4_HEAD_DF_MASK, EFI_INVALID_PARAMETER},
      {"a header longer than the first fragment", {22, 32}, 0x46, IP4_HEAD_DF_MASK, EFI_INVALID_PARAMETER},
      {"a header length below 20", {54}, 0x44, IP4_HEAD_DF_MASK, EFI_INVALID_PARAMETER},
      {"fragmenting allowed", {54}, 0x46, 0, EFI_INVALID_PARAMETER},
      {"a header and no data", {24}, 0x46, IP4_HEAD_DF_MASK, EFI_INVALID_PARAMETER},
  };
  for (const Case &C : Cases) {
    // Built afresh for each row, since the row before changed the header bytes.
    Bytes = Out.Bytes();
    Bytes[0] = C.VersionAndLength;
    // The don't-fragment bit lies in the high byte, so writing byte 6 is enough to set or clear
    // it.
    Bytes[6] = UINT8(C.Fragment >> 8);
    EXPECT_EQ(Send(C.Lengths), C.Status) << C.Name;
  }
  Out.Payload = Pattern(1460, 4);
  Bytes = Out.Bytes();
  // A datagram that is well formed but too large gets a status of its own, apart from the
  // malformed headers above.
  EXPECT_EQ(Send({UINT32(Bytes.size())}), EFI_BAD_BUFFER_SIZE) << "more than the link carries";
  // The two frames are those of the two good sends at the top.
  EXPECT_EQ(Link->Wire.size(), 2u) << "nothing refused went out";
}

}  // namespace
