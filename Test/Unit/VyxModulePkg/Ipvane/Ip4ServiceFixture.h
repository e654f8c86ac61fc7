// A service with one configured default interface over a fake link, receiving, as the datapath's tests
// need it; the service's own children are made by the tests.
#pragma once

#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include <memory>

#include "Core/Machine.h"
#include "FakeLink.h"
#include "FakeMachine.h"
#include "Ip4Instance.h"
#include "Ip4Packets.h"

inline constexpr IP4_ADDR kStation = 0x0A000005, kPeer = 0x0A000002;
inline const EFI_MAC_ADDRESS kPeerMac{{0x02, 0, 0, 0, 0, 2}};

class Ip4ServiceTest : public testing::Test {
 protected:
  Ip4ServiceTest() {
    FakeMachine::Get().Reset();
    gBS = Machine.BootServices();
    Link = std::make_unique<FakeLink>();
    Link->ArpCache[ByteSwap32(kPeer)] = kPeerMac;
    Service.Signature = IP4_SERVICE_SIGNATURE;
    InitListHead(&Service.Children);
    InitListHead(&Service.Interfaces);
    InitListHead(&Service.IgmpCtrl.Groups);
    Ip4InitAssembleTable(&Service.Assemble);
    Service.Mnp = &Link->Mnp;
    Service.MaxPacketSize = 1480;
    Service.DefaultRouteTable = Ip4NewRouteTable();
    Ip4RouteAdd(Service.DefaultRouteTable, kStation & 0xFFFFFF00, 0xFFFFFF00, 0);
    Service.DefaultInterface = Ip4NewInterface(&Link->Mnp, Link->Controller, Machine.FirmwareImage());
    InsertEntryAtHead(&Service.Interfaces, &Service.DefaultInterface->Link);
    Ip4SetInterfaceAddress(Service.DefaultInterface, kStation, 0xFFFFFF00);
    EXPECT_EQ(Ip4InitIgmp(&Service), EFI_SUCCESS);
    Ip4PostReceive(Service.DefaultInterface, Ip4AcceptFrame, &Service);
  }
  ~Ip4ServiceTest() override {
    Service.State = IP4_SERVICE_DESTROY;
    Ip4ReleaseInterface(Service.DefaultInterface, nullptr);
    Ip4ReleaseRouteTable(Service.DefaultRouteTable);
    Ip4ClearReassembly(&Service.Assemble);
    Ip4CleanIgmp(&Service);
    Link.reset();
  }
  // A datagram from the peer to the station, delivered to the service's receive.
  void DeliverFromPeer(UINT8 Protocol, std::vector<UINT8> Payload, IP4_ADDR Dst = kStation) {
    Datagram In;
    In.Src = kPeer;
    In.Dst = Dst;
    In.Protocol = Protocol;
    In.Payload = std::move(Payload);
    Link->Deliver(In.Bytes());
  }
  hostfw::Machine Machine;
  std::unique_ptr<FakeLink> Link;
  IP4_SERVICE_DATA Service{};
};
