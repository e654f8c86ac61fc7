// The driver started on a fake link of a host machine, and a child of its service on a static address, as
// the driver's tests use them.
#pragma once

#include <Library/DebugLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <Protocol/DriverBinding.h>

#include <gtest/gtest.h>

#include <memory>

#include "Core/Machine.h"
#include "FakeLink.h"
#include "FakeMachine.h"
#include "Ip4IcmpIgmp.h"
#include "Ip4Packets.h"
#include "Ip4Service.h"

inline const char16_t kVariable[] = u"020000000005";

class Ip4Driver : public testing::Test {
 protected:
  // The service tables come first because the steps after them go through gBS. The DPC protocol is
  // on the image handle before the driver is initialised on it.
  Ip4Driver() {
    FakeMachine::Get().Reset();
    gBS = Machine.BootServices();
    gRT = Machine.RuntimeServices();
    Link = std::make_unique<FakeLink>();
    // Image is still null here, so the install creates the handle and stores it. The driver's init
    // and the lookup of its binding then use that same handle.
    gBS->InstallProtocolInterface(&Image, &gDpcProtocolGuid, EFI_NATIVE_INTERFACE, &Link->Dpc);
    EXPECT_EQ(Ip4DriverInit(Image), EFI_SUCCESS);
    gBS->HandleProtocol(Image, &gEfiDriverBindingProtocolGuid, (VOID **)&Binding);
  }
  // The driver is stopped while the link still exists, because stopping it gives back its
  // managed-network child. The count of 0 shows that none was leaked.
  ~Ip4Driver() override {
    Stop();
    EXPECT_EQ(Link->MnpChildren, 0);
    Link.reset();
  }
  EFI_STATUS Start() {
    EFI_STATUS Status = Binding->Start(Binding, Link->Controller, nullptr);
    // Stop takes a non-null Config2 to mean that the driver is running. It is cleared before the
    // lookup so that a failed start leaves no pointer from an earlier run.
    Config2 = nullptr;
    gBS->HandleProtocol(Link->Controller, &gEfiIp4Config2ProtocolGuid, (VOID **)&Config2);
    return Status;
  }
  void Stop() {
    // As a disconnect would: the driver manages the managed-network child it opened.
    if (Config2 != nullptr) {
      EXPECT_EQ(Binding->Stop(Binding, Link->Controller, 0, nullptr), EFI_SUCCESS) << "not a handle it manages";
      ASSERT_EQ(Link->MnpChildHandles.size(), 1u);
      // Only this stop, on the managed-network child's handle, ends the service. The one above, on
      // the controller, succeeds and changes nothing.
      EXPECT_EQ(Binding->Stop(Binding, Link->MnpChildHandles[0], 0, nullptr), EFI_SUCCESS);
      Config2 = nullptr;
    }
  }
  // Returns the stored bytes, or an empty vector on any read error, which includes a variable
  // longer than the 512-byte buffer.
  std::vector<UINT8> Variable() {
    UINT8 Buffer[512];
    UINTN Size = sizeof(Buffer);
    UINT32 Attributes = 0;
    if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16 *>(kVariable), &gEfiIp4Config2ProtocolGuid, &Attributes, &Size,
                                   Buffer))) {
      return {};
    }
    EXPECT_EQ(Attributes, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
    return std::vector<UINT8>(Buffer, Buffer + Size);
  }
  EFI_STATUS SetManual(const UINT8 (&Bytes)[8]) {
    return Config2->SetData(Config2, Ip4Config2DataTypeManualAddress, 8, const_cast<UINT8 *>(Bytes));
  }
  EFI_STATUS SetGateways(std::vector<UINT8> Bytes) {
    return Config2->SetData(Config2, Ip4Config2DataTypeGateway, Bytes.size(), Bytes.data());
  }
  bool AnswersPing() {
    Link->ArpCache[ByteSwap32(0x0A000002)] = EFI_MAC_ADDRESS{{2, 0, 0, 0, 0, 2}};
    std::vector<UINT8> Message = {ICMP_ECHO_REQUEST, 0, 0, 0, 0, 1, 0, 1};
    // Taken while the checksum bytes are still zero, then copied in as it lies in memory.
    const UINT16 Sum = UINT16(~NetBlockChecksum(Message.data(), 8));
    __builtin_memcpy(&Message[2], &Sum, 2);
    Datagram Request;
    Request.Dst = 0x0A000005;
    Request.Protocol = IP4_PROTO_ICMP;
    Request.Payload = Message;
    const std::size_t Before = Link->Wire.size();
    Link->Deliver(Request.Bytes());
    const bool Answered = Link->Wire.size() == Before + 1;
    // Completed after the count is taken, so that no transmit stays outstanding for the next step
    // of the test.
    Link->CompleteSends();
    return Answered;
  }

  // Declared before Link, so it is built first and destroyed last.
  hostfw::Machine Machine;
  std::unique_ptr<FakeLink> Link;
  EFI_HANDLE Image = nullptr;
  EFI_DRIVER_BINDING_PROTOCOL *Binding = nullptr;
  EFI_IP4_CONFIG2_PROTOCOL *Config2 = nullptr;
};

inline constexpr UINT8 kManual[8] = {10, 0, 0, 5, 255, 255, 255, 0};

// An event of type EVT_NOTIFY_SIGNAL cannot be created without a notify function, even where a
// test reads only the token's status.
inline VOID EFIAPI Nothing(EFI_EVENT, VOID *) {}

class Ip4Child : public Ip4Driver {
 protected:
  // The station address is set before the child is made, since children configured by Udp() take
  // the default address. Child is null, so CreateChild makes a new handle.
  void SetUp() override {
    ASSERT_EQ(Start(), EFI_SUCCESS);
    ASSERT_EQ(SetManual(kManual), EFI_SUCCESS);
    ASSERT_EQ(gBS->HandleProtocol(Link->Controller, &gEfiIp4ServiceBindingProtocolGuid, (VOID **)&Service),
              EFI_SUCCESS);
    ASSERT_EQ(Service->CreateChild(Service, &Child), EFI_SUCCESS);
    gBS->HandleProtocol(Child, &gEfiIp4ProtocolGuid, (VOID **)&Ip4);
    Link->ArpCache[ByteSwap32(0x0A000002)] = EFI_MAC_ADDRESS{{2, 0, 0, 0, 0, 2}};
    gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, nullptr, &Event);
  }
  void TearDown() override {
    gBS->CloseEvent(Event);
    if (Second != nullptr) {
      gBS->CloseEvent(Second);
    }
    // A test that destroys the child itself sets Child to null. No child may be left when the base
    // destructor stops the driver, because a service with children is not taken down.
    if (Child != nullptr) {
      EXPECT_EQ(Service->DestroyChild(Service, Child), EFI_SUCCESS);
    }
  }
  // Protocol 17 on the station's default address. The remaining fields are zero, so raw data and
  // ICMP errors are off until a test turns them on.
  EFI_IP4_CONFIG_DATA Udp() {
    EFI_IP4_CONFIG_DATA Config{};
    Config.DefaultProtocol = 17;
    Config.UseDefaultAddress = TRUE;
    Config.TimeToLive = 64;
    return Config;
  }
  EFI_SERVICE_BINDING_PROTOCOL *Service = nullptr;
  EFI_HANDLE Child = nullptr;
  EFI_IP4_PROTOCOL *Ip4 = nullptr;
  EFI_EVENT Event = nullptr;
  // A second event for a second token, closed with the test.
  EFI_EVENT Event2() {
    // Call this once in a test: Second holds a single event for TearDown to close.
    gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Nothing, nullptr, &Second);
    return Second;
  }
  EFI_EVENT Second = nullptr;
};
