// A controller's identity and media state against fake interfaces on a host machine.
#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/AdapterInformation.h>
#include <Protocol/DevicePath.h>
#include <Protocol/ManagedNetwork.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/Machine.h"
#include "FakeMachine.h"

namespace {

// A simple network interface that reads its link only while initialized, as some do.
struct FakeSnp {
  EFI_SIMPLE_NETWORK_PROTOCOL Protocol{};
  EFI_SIMPLE_NETWORK_MODE Mode{};
  bool Link = true;
  // The order of the calls is recorded because the tests check that the interface is taken through
  // its states in sequence and brought back again.
  std::vector<std::string> Calls;
};
// The protocol functions are plain functions, so they reach the fake through this pointer. The
// fixture sets it for each test, and one fake can be active at a time.
FakeSnp *mSnp;

EFI_STATUS EFIAPI SnpStart(EFI_SIMPLE_NETWORK_PROTOCOL *) {
  mSnp->Calls.push_back("Start");
  mSnp->Mode.State = EfiSimpleNetworkStarted;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SnpStop(EFI_SIMPLE_NETWORK_PROTOCOL *) {
  mSnp->Calls.push_back("Stop");
  mSnp->Mode.State = EfiSimpleNetworkStopped;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SnpInitialize(EFI_SIMPLE_NETWORK_PROTOCOL *, UINTN, UINTN) {
  mSnp->Calls.push_back("Initialize");
  mSnp->Mode.State = EfiSimpleNetworkInitialized;
  // The media flag follows the link only here, so a reader that does not initialize the interface
  // sees the old value.
  mSnp->Mode.MediaPresent = mSnp->Link;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SnpShutdown(EFI_SIMPLE_NETWORK_PROTOCOL *) {
  mSnp->Calls.push_back("Shutdown");
  mSnp->Mode.State = EfiSimpleNetworkStarted;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SnpReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL *, UINT32 Enable, UINT32 Disable, BOOLEAN Reset,
                                    UINTN Count, EFI_MAC_ADDRESS *) {
  mSnp->Calls.push_back("ReceiveFilters " + std::to_string(Enable) + " " + std::to_string(Disable) + " " +
                        std::to_string(Reset) + " " + std::to_string(Count));
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SnpGetStatus(EFI_SIMPLE_NETWORK_PROTOCOL *, UINT32 *, VOID **) {
  return EFI_SUCCESS;
}

// The script of states the fake adapter reports, one per reading. It must hold at least one entry,
// since the size minus one is used as an index.
std::vector<EFI_STATUS> mMediaStates;
int mMediaReadings = 0;
EFI_STATUS EFIAPI AipGetInformation(EFI_ADAPTER_INFORMATION_PROTOCOL *, EFI_GUID *, VOID **Block, UINTN *Size) {
  // Once the script runs out its last entry repeats, so a single EFI_NOT_READY stands for an
  // adapter that never settles.
  const EFI_STATUS State = mMediaStates[std::min<size_t>(mMediaReadings++, mMediaStates.size() - 1)];
  // Only this state fails the call itself. The others are reported inside the block while the call
  // succeeds, so EFI_NO_MEDIA is an answer and not an error.
  if (State == EFI_UNSUPPORTED) {
    return State;
  }
  // The block comes from the pool because the caller of this protocol has to free it.
  auto *Info = static_cast<EFI_ADAPTER_INFO_MEDIA_STATE *>(PoolAlloc(sizeof(EFI_ADAPTER_INFO_MEDIA_STATE)));
  Info->MediaState = State;
  *Block = Info;
  *Size = sizeof(*Info);
  return EFI_SUCCESS;
}

// A managed network whose children are not configured, so they answer EFI_NOT_STARTED with the mode.
EFI_SIMPLE_NETWORK_MODE mMnpMode;
// Goes up with each child created and down with each destroyed, so a value of 0 at the end shows
// that none was left behind.
int mMnpChildren = 0;
EFI_STATUS EFIAPI MnpGetModeData(EFI_MANAGED_NETWORK_PROTOCOL *, EFI_MANAGED_NETWORK_CONFIG_DATA *,
                                 EFI_SIMPLE_NETWORK_MODE *Mode) {
  *Mode = mMnpMode;
  // The mode has been filled in despite this status, so a caller that stops at the error would
  // miss a valid address.
  return EFI_NOT_STARTED;
}
EFI_MANAGED_NETWORK_PROTOCOL MakeMnp() {
  EFI_MANAGED_NETWORK_PROTOCOL Mnp{};
  Mnp.GetModeData = MnpGetModeData;
  return Mnp;
}
EFI_MANAGED_NETWORK_PROTOCOL mMnp = MakeMnp();
EFI_STATUS EFIAPI MnpCreateChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE *Child) {
  mMnpChildren++;
  // A null handle makes the boot services create a new one. The children all share one interface,
  // which works because it holds no state of its own.
  return gBS->InstallProtocolInterface(Child, &gEfiManagedNetworkProtocolGuid, EFI_NATIVE_INTERFACE, &mMnp);
}
EFI_STATUS EFIAPI MnpDestroyChild(EFI_SERVICE_BINDING_PROTOCOL *, EFI_HANDLE Child) {
  mMnpChildren--;
  // Removing the only interface on the handle also makes the handle go away.
  return gBS->UninstallProtocolInterface(Child, &gEfiManagedNetworkProtocolGuid, &mMnp);
}
EFI_SERVICE_BINDING_PROTOCOL mMnpService = {MnpCreateChild, MnpDestroyChild};

#pragma pack(push, 1)
// The structure is packed because a device path is walked by node length, so the end node must
// follow the VLAN node without padding.
struct VlanPath {
  VLAN_DEVICE_PATH Vlan;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)

class NetController : public testing::Test {
 protected:
  NetController() {
    FakeMachine::Get().Reset();  // the debug UART for assertion reports
    // The helpers below and the library both go through gBS, so it has to point at this test's
    // machine before any handle is made.
    gBS = Machine.BootServices();
    mSnp = &Snp;
    Snp.Protocol.Revision = EFI_SIMPLE_NETWORK_PROTOCOL_REVISION;
    Snp.Protocol.Start = SnpStart;
    Snp.Protocol.Stop = SnpStop;
    Snp.Protocol.Initialize = SnpInitialize;
    Snp.Protocol.Shutdown = SnpShutdown;
    Snp.Protocol.ReceiveFilters = SnpReceiveFilters;
    Snp.Protocol.GetStatus = SnpGetStatus;
    Snp.Protocol.Mode = &Snp.Mode;
    Snp.Mode.HwAddressSize = 6;
    const UINT8 Mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
    std::memcpy(Snp.Mode.CurrentAddress.Addr, Mac, 6);
    Snp.Mode.MediaPresentSupported = TRUE;
    // By default the adapter information offers no media state; tests that need one replace the
    // script.
    mMediaStates = {EFI_UNSUPPORTED};
    mMediaReadings = 0;
  }

  EFI_HANDLE NewHandle(EFI_GUID *Guid, VOID *Interface) {
    EFI_HANDLE Handle = nullptr;
    EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, Guid, EFI_NATIVE_INTERFACE, Interface), EFI_SUCCESS);
    return Handle;
  }
  // The handle already exists, so the path is added to it and passing it by value is enough.
  void AddVlan(EFI_HANDLE Handle, UINT16 Id) {
    // The node length is stored low byte first: 6 is the 4-byte header and the 2-byte id. The boot
    // services keep the address of the interface, so the path lives in the fixture and not on this
    // function's stack.
    Path = {{{MESSAGING_DEVICE_PATH, MSG_VLAN_DP, {6, 0}}, Id},
            {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}};
    EXPECT_EQ(gBS->InstallProtocolInterface(&Handle, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE, &Path),
              EFI_SUCCESS);
  }
  static std::u16string MacString(EFI_HANDLE Handle) {
    CHAR16 *Text = nullptr;
    EXPECT_EQ(NetGetMacString(Handle, &Text), EFI_SUCCESS);
    // The text is copied before its pool block is freed.
    std::u16string Result = Text == nullptr ? u"" : Text;
    PoolFree(Text);
    return Result;
  }

  hostfw::Machine Machine;
  FakeSnp Snp;
  VlanPath Path;
};

TEST_F(NetController, MacTextCarriesTheVlanOnlyWhenThereIsOne) {
  EFI_HANDLE Nic = NewHandle(&gEfiSimpleNetworkProtocolGuid, &Snp.Protocol);
  EXPECT_EQ(MacString(Nic), u"001122AABBCC");
  // Without a device path there is no VLAN, which is reported as id 0 and leaves the text without
  // a suffix.
  EXPECT_EQ(NetGetHandleVlanId(Nic), 0);
  AddVlan(Nic, 5);
  EXPECT_EQ(MacString(Nic), u"001122AABBCC\\0005");
  EXPECT_EQ(NetGetHandleVlanId(Nic), 5);
}

TEST_F(NetController, TheMacComesThroughAManagedNetworkThatIsNotStarted) {
  mMnpMode = Snp.Mode;
  // The last byte differs from the one in Snp, so the check below shows which of the two the
  // address came from.
  mMnpMode.CurrentAddress.Addr[5] = 0xCD;
  EFI_HANDLE Service = NewHandle(&gEfiManagedNetworkServiceBindingProtocolGuid, &mMnpService);
  EFI_MAC_ADDRESS Mac{};
  UINTN Size = 0;
  ASSERT_EQ(NetGetHandleMacAddress(Service, &Mac, &Size), EFI_SUCCESS);
  EXPECT_EQ(Size, 6u);
  EXPECT_EQ(Mac.Addr[5], 0xCD);
  // The child needed to ask for the mode must be destroyed again, even though the mode came with
  // an error status.
  EXPECT_EQ(mMnpChildren, 0);
  // This handle carries a device path but neither a network interface nor a managed network
  // service, so there is nothing to ask for an address.
  EFI_HANDLE Bare = NewHandle(&gEfiDevicePathProtocolGuid, &Path);
  EXPECT_EQ(NetGetHandleMacAddress(Bare, &Mac, &Size), EFI_UNSUPPORTED);
}

TEST_F(NetController, AnAdapterStillSettlingIsAskedAgainEvery100ms) {
  EFI_HANDLE Nic = NewHandle(&gEfiSimpleNetworkProtocolGuid, &Snp.Protocol);
  EFI_ADAPTER_INFORMATION_PROTOCOL Aip{};
  Aip.GetInformation = AipGetInformation;
  ASSERT_EQ(gBS->InstallProtocolInterface(&Nic, &gEfiAdapterInformationProtocolGuid, EFI_NATIVE_INTERFACE, &Aip),
            EFI_SUCCESS);
  struct Case {
    std::vector<EFI_STATUS> States;
    // Timeouts are in units of 100 ns, so 2500000 is 250 ms: readings at 0, 100 and 200 ms make 3,
    // and then the time is up. 999999 is just short of one 100 ms step, so the adapter is read
    // once and its unsettled state is returned with success.
    UINT64 Timeout;
    EFI_STATUS Status, MediaState;
    int Readings;
  } Cases[] = {
      {{EFI_NOT_READY}, 2500000, EFI_TIMEOUT, EFI_NOT_READY, 3},
      {{EFI_NOT_READY}, 999999, EFI_SUCCESS, EFI_NOT_READY, 1},
      {{EFI_NOT_READY, EFI_NOT_READY, EFI_SUCCESS}, 20000000, EFI_SUCCESS, EFI_SUCCESS, 3},
      {{EFI_NO_MEDIA}, 20000000, EFI_SUCCESS, EFI_NO_MEDIA, 1},
  };
  for (const Case &C : Cases) {
    mMediaStates = C.States;
    mMediaReadings = 0;
    // EFI_ABORTED is in no row, so a call that never writes the state is noticed.
    EFI_STATUS MediaState = EFI_ABORTED;
    EXPECT_EQ(NetMediaStateWithTimeout(Nic, C.Timeout, &MediaState), C.Status);
    EXPECT_EQ(MediaState, C.MediaState);
    EXPECT_EQ(mMediaReadings, C.Readings);
  }
}

TEST_F(NetController, WithoutAdapterInformationTheInterfaceIsAskedAndLeftAsItWas) {
  EFI_HANDLE Nic = NewHandle(&gEfiSimpleNetworkProtocolGuid, &Snp.Protocol);
  EFI_STATUS MediaState = EFI_ABORTED;
  Snp.Mode.State = EfiSimpleNetworkStopped;
  EXPECT_EQ(NetMediaStateWithTimeout(Nic, 0, &MediaState), EFI_SUCCESS);
  EXPECT_EQ(MediaState, EFI_SUCCESS);
  // A stopped interface must be started and initialized before its link can be read, then taken
  // back through the same states in reverse.
  EXPECT_EQ(Snp.Calls, (std::vector<std::string>{"Start", "Initialize", "Shutdown", "Stop"}));
  EXPECT_EQ(Snp.Mode.State, EfiSimpleNetworkStopped);

  Snp.Calls.clear();
  Snp.Link = false;
  Snp.Mode.MediaPresent = FALSE;
  Snp.Mode.State = EfiSimpleNetworkStarted;
  EXPECT_EQ(NetMediaStateWithTimeout(Nic, 0, &MediaState), EFI_SUCCESS);
  // No link is a valid result, so the call succeeds and only the media state tells that the cable
  // is out.
  EXPECT_EQ(MediaState, EFI_NO_MEDIA);
  EXPECT_EQ(Snp.Mode.State, EfiSimpleNetworkStarted);

  // An initialized interface comes back with the receive filters it had.
  Snp.Calls.clear();
  Snp.Mode.MediaPresent = FALSE;
  Snp.Mode.State = EfiSimpleNetworkInitialized;
  // The setting 0x07 is enabled again and the rest of the mask disabled: 0x1F without 0x07 is
  // 0x18, the 24 in the recorded call. The last two numbers ask for a reset of the multicast list
  // and give no addresses.
  Snp.Mode.ReceiveFilterMask = 0x1F;
  Snp.Mode.ReceiveFilterSetting = 0x07;
  EXPECT_EQ(NetMediaStateWithTimeout(Nic, 0, &MediaState), EFI_SUCCESS);
  EXPECT_EQ(Snp.Calls,
            (std::vector<std::string>{"Shutdown", "Stop", "Start", "Initialize", "ReceiveFilters 7 24 1 0"}));

  // An interface that cannot detect media fails the call but sets the state to EFI_SUCCESS, so a
  // caller that looks only at the state goes on as if media were present.
  Snp.Mode.MediaPresentSupported = FALSE;
  MediaState = EFI_ABORTED;
  EXPECT_EQ(NetMediaStateWithTimeout(Nic, 0, &MediaState), EFI_UNSUPPORTED);
  EXPECT_EQ(MediaState, EFI_SUCCESS);
}

}  // namespace
