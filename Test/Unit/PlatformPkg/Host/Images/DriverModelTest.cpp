/*
 * Connects and disconnects a bus driver built as an image, and checks what it leaves behind. The
 * fixture loads and starts the driver, installs the bus protocol on a fresh handle and then
 * records how many events and pool blocks exist. The tests connect the bus, see which handles
 * carry the child and leaf protocols, and take the stack apart by different routes.
 * ExpectNothingHeld compares the machine with the recorded counts. It reads the opens of the bus
 * interface, so it can only be called while that protocol is still installed.
 */
#include "ImageTest.h"

#include <Protocol/DriverBinding.h>

namespace hostfw::test {
namespace {

class DriverModelTest : public ImageTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Load(driver, u"", &driverImage), EFI_SUCCESS);
    ASSERT_EQ(bs->StartImage(driverImage, nullptr, nullptr), EFI_SUCCESS);
    ASSERT_EQ(bs->InstallProtocolInterface(&bus, &gTestBusProtocolGuid, EFI_NATIVE_INTERFACE, &busInterface),
              EFI_SUCCESS);
    // The baseline is taken after the driver has started and the bus is installed, so a later
    // difference comes from connecting and not from the setup.
    baseEvents = machine.GetEvents().Count();
    basePool = machine.GetMemory().PoolBlocks();
  }

  std::vector<EFI_HANDLE> Handles(const EFI_GUID &protocol) { return machine.Protocols().HandlesWith(protocol); }

  void ExpectNothingHeld() {
    EXPECT_TRUE(Handles(gTestChildProtocolGuid).empty());
    EXPECT_TRUE(Handles(gTestLeafProtocolGuid).empty());
    EXPECT_EQ(machine.GetEvents().Count(), baseEvents);
    EXPECT_EQ(machine.GetMemory().PoolBlocks(), basePool);
    // The record found is dereferenced directly, so the bus protocol must still be on the handle.
    // An empty list means that neither the driver nor a child has the interface open.
    EXPECT_TRUE(machine.Protocols().FindInterface(bus, gTestBusProtocolGuid)->opens.empty());
  }

  EFI_HANDLE driverImage = nullptr;
  EFI_HANDLE bus = nullptr;
  int busInterface = 0;
  std::size_t baseEvents = 0;
  std::size_t basePool = 0;
};

TEST_F(DriverModelTest, RecursiveConnectStartsTheBusAndItsChildren) {
  EXPECT_EQ(bs->ConnectController(bus, nullptr, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Handles(gTestChildProtocolGuid).size(), 2u);
  // Without recursion the connect stops at the bus: two children exist, but nothing has been
  // started on them.
  EXPECT_TRUE(Handles(gTestLeafProtocolGuid).empty());
  EXPECT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_NOT_FOUND);  // the bus is taken
  EXPECT_EQ(Handles(gTestLeafProtocolGuid).size(), 2u);                          // its children were not
  // A null driver and a null child ask for everything, so the drivers on the children must stop
  // before the children go.
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, nullptr), EFI_SUCCESS);
  ExpectNothingHeld();
}

TEST_F(DriverModelTest, ConnectDisconnectCyclesGiveEverythingBack) {
  // Three rounds run against one baseline, so a block or event left by one cycle also shows in the
  // next.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_SUCCESS);
    EXPECT_EQ(Handles(gTestLeafProtocolGuid).size(), 2u);
    // The driver is named by its image handle, which is where its driver binding is installed.
    ASSERT_EQ(bs->DisconnectController(bus, driverImage, nullptr), EFI_SUCCESS);
    ExpectNothingHeld();
  }
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, nullptr), EFI_SUCCESS);  // nothing manages it
}

TEST_F(DriverModelTest, DisconnectingOneChildStopsOnlyThatChild) {
  ASSERT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_SUCCESS);
  const std::vector<EFI_HANDLE> children = Handles(gTestChildProtocolGuid);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, children[0]), EFI_SUCCESS);
  EXPECT_FALSE(machine.Protocols().IsHandle(children[0]));
  EXPECT_EQ(Handles(gTestChildProtocolGuid), std::vector<EFI_HANDLE>{children[1]});
  // The handle ceased to exist with its child, so the answer is an invalid parameter and not "not
  // found".
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, children[0]), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, nullptr), EFI_SUCCESS);
  ExpectNothingHeld();
}

TEST_F(DriverModelTest, UninstallingTheBusDisconnectsItsDriverFirst) {
  ASSERT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_SUCCESS);
  EXPECT_EQ(bs->UninstallProtocolInterface(bus, &gTestBusProtocolGuid, &busInterface), EFI_SUCCESS);
  // The bus interface is gone by now, so ExpectNothingHeld could not look up its opens; the
  // remaining checks are written out.
  EXPECT_TRUE(Handles(gTestChildProtocolGuid).empty());
  EXPECT_EQ(machine.GetEvents().Count(), baseEvents);
  EXPECT_EQ(machine.GetMemory().PoolBlocks(), basePool);
}

TEST_F(DriverModelTest, ReinstallingTheBusRestartsItsDriver) {
  ASSERT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_SUCCESS);
  const std::vector<EFI_HANDLE> before = Handles(gTestChildProtocolGuid);
  int replacement = 0;
  ASSERT_EQ(bs->ReinstallProtocolInterface(bus, &gTestBusProtocolGuid, &busInterface, &replacement), EFI_SUCCESS);
  const std::vector<EFI_HANDLE> after = Handles(gTestChildProtocolGuid);
  ASSERT_EQ(after.size(), 2u);
  // A changed handle list shows that the driver was stopped and started again, not left running on
  // the old interface.
  EXPECT_NE(after, before);  // new children of the new interface
  EXPECT_FALSE(machine.Protocols().IsHandle(before[0]));
  EXPECT_EQ(Handles(gTestLeafProtocolGuid).size(), 2u);
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Handles(gTestChildProtocolGuid).empty());
}

TEST_F(DriverModelTest, AnExclusiveOpenTakesTheBusFromItsDriver) {
  ASSERT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_SUCCESS);
  VOID *interface = nullptr;
  // An exclusive open by driver makes the firmware disconnect the driver that holds the protocol,
  // which removes the children.
  EXPECT_EQ(bs->OpenProtocol(bus, &gTestBusProtocolGuid, &interface, machine.FirmwareImage(), bus,
                             EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE),
            EFI_SUCCESS);
  EXPECT_TRUE(Handles(gTestChildProtocolGuid).empty());
  // The driver cannot open the bus while the exclusive open lasts, so no driver starts.
  EXPECT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
  // The close has to come before ExpectNothingHeld, because this open is itself an entry in the
  // list that must be empty.
  EXPECT_EQ(bs->CloseProtocol(bus, &gTestBusProtocolGuid, machine.FirmwareImage(), bus), EFI_SUCCESS);
  ExpectNothingHeld();
}

TEST_F(DriverModelTest, NamedDriversAndBadHandles) {
  // The list of driver handles ends with a null entry.
  EFI_HANDLE drivers[] = {driverImage, nullptr};
  EXPECT_EQ(bs->ConnectController(bus, drivers, nullptr, FALSE), EFI_SUCCESS);
  EXPECT_EQ(bs->DisconnectController(bus, bus, nullptr), EFI_NOT_FOUND);  // a handle without a driver binding
  // The value 8 is not null but was never handed out as a handle, so the lookup is what has to
  // refuse it.
  EXPECT_EQ(bs->ConnectController(reinterpret_cast<EFI_HANDLE>(8), nullptr, nullptr, TRUE), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->DisconnectController(reinterpret_cast<EFI_HANDLE>(8), nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->DisconnectController(bus, nullptr, nullptr), EFI_SUCCESS);
  ExpectNothingHeld();
}

TEST_F(DriverModelTest, UnloadRunsTheDriversUnload) {
  ASSERT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_SUCCESS);
  EXPECT_EQ(bs->UnloadImage(driverImage), EFI_SUCCESS);
  // The baseline was counted with the driver resident, and the counts must still match it after
  // the unload.
  ExpectNothingHeld();
  EXPECT_TRUE(Handles(gEfiDriverBindingProtocolGuid).empty());
  EXPECT_EQ(machine.GetImages().Count(), 0u);
  // The bus is still installed, but no driver binding is left to try.
  EXPECT_EQ(bs->ConnectController(bus, nullptr, nullptr, TRUE), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace hostfw::test
