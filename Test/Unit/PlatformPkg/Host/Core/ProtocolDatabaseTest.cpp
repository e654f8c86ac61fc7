/*
 * Drives the protocol services of the boot table: install, reinstall, uninstall, open, close,
 * locate and notify. No working protocol is needed: global ints stand in as interfaces, and only
 * their addresses are compared. Tests start from null handles, which the install calls turn into
 * new ones, then check the status and outputs of good and bad requests. Later expectations in a
 * test rest on the records that its earlier calls left, so the order of calls matters. The open
 * rules run one test body over a table of held and requested attributes.
 */
#include "MachineTest.h"

#include "Core/DevicePath.h"

#include <array>
#include <cstring>
#include <vector>

namespace hostfw::test {
namespace {

using ProtocolDatabaseTest = MachineTest;

int gInterfaceA = 0;
int gInterfaceB = 0;
int gInterfaceC = 0;

TEST_F(ProtocolDatabaseTest, InstallCreatesAHandleAndRefusesDuplicates) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  ASSERT_NE(handle, nullptr);
  // A handle holds a protocol GUID at most once, so a different interface pointer does not make
  // this second install valid.
  EXPECT_EQ(bs->InstallProtocolInterface(&handle, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceB),
            EFI_INVALID_PARAMETER);
  // A value that no install returned. It has to be refused by looking it up, since reading through
  // it would crash.
  EFI_HANDLE bogus = reinterpret_cast<EFI_HANDLE>(0x1234);
  EXPECT_EQ(bs->InstallProtocolInterface(&bogus, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA),
            EFI_INVALID_PARAMETER);
  VOID *found = nullptr;
  EXPECT_EQ(bs->HandleProtocol(handle, G(kProtocolA), &found), EFI_SUCCESS);
  EXPECT_EQ(found, &gInterfaceA);
  EXPECT_EQ(bs->HandleProtocol(handle, G(kProtocolB), &found), EFI_UNSUPPORTED);
  // The variable held the address of gInterfaceA from the call before, so null here shows that a
  // failed lookup clears its output.
  EXPECT_EQ(found, nullptr);

  // An uninstall must name both the GUID and the interface that is installed; the right GUID with
  // another pointer matches nothing.
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, G(kProtocolA), &gInterfaceB), EFI_NOT_FOUND);
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, G(kProtocolA), &gInterfaceA), EFI_SUCCESS);
  // The handle went with its last protocol; calls on it fail cleanly.
  EXPECT_EQ(bs->HandleProtocol(handle, G(kProtocolA), &found), EFI_INVALID_PARAMETER);
  // The local variable still holds the old handle value after the handle is gone, which makes it a
  // stale handle for this and the next call.
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, G(kProtocolA), &gInterfaceA), EFI_INVALID_PARAMETER);
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  EXPECT_EQ(bs->ProtocolsPerHandle(handle, &guids, &count), EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolDatabaseTest, MultipleInstallIsAllOrNothing) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(
      bs->InstallMultipleProtocolInterfaces(&handle, G(kProtocolA), &gInterfaceA, G(kProtocolB), &gInterfaceB, nullptr),
      EFI_SUCCESS);
  EFI_HANDLE second = nullptr;
  // The second pair repeats the GUID of the first, so it fails after the first could be installed.
  // The null handle and the failed lookup below show that nothing of the first pair remains.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&second, G(kGroup), &gInterfaceC, G(kGroup), &gInterfaceC, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(second, nullptr);
  VOID *found = nullptr;
  EXPECT_EQ(bs->LocateProtocol(G(kGroup), nullptr, &found), EFI_NOT_FOUND);

  // The interface given for kProtocolB is the wrong one. kProtocolA matches and comes first in the
  // list, yet it must still be on the handle afterwards.
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, G(kProtocolA), &gInterfaceA, G(kProtocolB), &gInterfaceC,
                                                    nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->HandleProtocol(handle, G(kProtocolA), &found), EFI_SUCCESS);
  EXPECT_EQ(bs->UninstallMultipleProtocolInterfaces(handle, G(kProtocolA), &gInterfaceA, G(kProtocolB), &gInterfaceB,
                                                    nullptr),
            EFI_SUCCESS);
  EXPECT_FALSE(machine.Protocols().IsHandle(handle));
}

TEST_F(ProtocolDatabaseTest, ASecondHandleWithTheSameDevicePathIsRefused) {
  const std::vector<UINT8> path = FilePathDevicePath(u"disk");
  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&first, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_SUCCESS);
  // A device path identifies one device, so it may sit on one handle only. The status differs from
  // the one for a GUID repeated on the same handle.
  EXPECT_EQ(bs->InstallMultipleProtocolInterfaces(&second, &gEfiDevicePathProtocolGuid, path.data(), nullptr),
            EFI_ALREADY_STARTED);
  EXPECT_EQ(second, nullptr);
}

// One row per request against an interface already opened by `held` (by agent 1 unless `otherAgent`).
struct OpenCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char *name;
  UINT32 held;
  bool otherAgent;
  UINT32 request;
  EFI_STATUS expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of the bytes of the struct.
void PrintTo(const OpenCase &c, std::ostream *out) {
  *out << c.name;
}

class OpenProtocolRules : public ProtocolDatabaseTest, public ::testing::WithParamInterface<OpenCase> {};

// Opens the interface once with the held attributes, then again with the requested ones, and
// compares the second status with the row. Each row gets a fixture of its own, so no open record
// passes from one row to the next.
TEST_P(OpenProtocolRules, FollowTheAttributeTable) {
  const OpenCase &c = GetParam();
  EFI_HANDLE controller = nullptr;
  EFI_HANDLE agent1 = nullptr;
  EFI_HANDLE agent2 = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&controller, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  // The agents carry kProtocolB only because a handle needs some protocol to exist.
  ASSERT_EQ(bs->InstallProtocolInterface(&agent1, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&agent2, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  VOID *interface = nullptr;
  ASSERT_EQ(bs->OpenProtocol(controller, G(kProtocolA), &interface, agent1, controller, c.held), EFI_SUCCESS);
  EFI_HANDLE requester = c.otherAgent ? agent2 : agent1;
  // Cleared so that the last check cannot pass on the pointer left by the first open.
  interface = nullptr;
  EXPECT_EQ(bs->OpenProtocol(controller, G(kProtocolA), &interface, requester, controller, c.request), c.expected);
  // The interface is handed out with EFI_ALREADY_STARTED too, although no new open is made. A test
  // request only asks whether the protocol is there, so its output is not checked.
  if ((c.expected == EFI_SUCCESS || c.expected == EFI_ALREADY_STARTED) &&
      c.request != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) {
    EXPECT_EQ(interface, &gInterfaceA);
  }
}

constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;
constexpr UINT32 kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;

// A driver hold shows how the agent matters: asking again from agent 1 gives EFI_ALREADY_STARTED,
// while the same request from agent 2 gives EFI_ACCESS_DENIED. Get and test requests pass even an
// exclusive hold. ChildOfItself fails because the test body passes the controller both as the
// handle opened and as the child.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenProtocolRules,
    ::testing::Values(
        OpenCase{"DriverAgainBySameAgent", kByDriver, false, kByDriver, EFI_ALREADY_STARTED},
        OpenCase{"DriverByAnotherAgent", kByDriver, true, kByDriver, EFI_ACCESS_DENIED},
        OpenCase{"ExclusiveDriverAgain", kByDriver | kExclusive, false, kByDriver | kExclusive, EFI_ALREADY_STARTED},
        OpenCase{"DriverAfterExclusive", kExclusive, true, kByDriver, EFI_ACCESS_DENIED},
        OpenCase{"ExclusiveAfterExclusive", kExclusive, true, kExclusive, EFI_ACCESS_DENIED},
        OpenCase{"GetAfterExclusive", kByDriver | kExclusive, true, kGet, EFI_SUCCESS},
        OpenCase{"DriverAfterGet", kGet, true, kByDriver, EFI_SUCCESS},
        OpenCase{"ChildOfItself", kByDriver, true, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, EFI_INVALID_PARAMETER},
        OpenCase{"TestAfterExclusive", kExclusive, true, EFI_OPEN_PROTOCOL_TEST_PROTOCOL, EFI_SUCCESS},
        OpenCase{"UnknownAttribute", kGet, false, 0x40, EFI_INVALID_PARAMETER}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProtocolDatabaseTest, OpenRecordsCountAndCloseByAgentAndController) {
  EFI_HANDLE controller = nullptr;
  EFI_HANDLE agent = nullptr;
  EFI_HANDLE child = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&controller, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&agent, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&child, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  VOID *interface = nullptr;
  ASSERT_EQ(bs->OpenProtocol(controller, G(kProtocolA), &interface, agent, nullptr, kGet), EFI_SUCCESS);
  // The same agent, controller and attributes as the call before: this raises the count of the
  // existing record and adds no new one.
  ASSERT_EQ(bs->OpenProtocol(controller, G(kProtocolA), &interface, agent, nullptr, kGet), EFI_SUCCESS);
  ASSERT_EQ(
      bs->OpenProtocol(controller, G(kProtocolA), &interface, agent, child, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
      EFI_SUCCESS);
  EXPECT_EQ(
      bs->OpenProtocol(controller, G(kProtocolA), &interface, agent, controller, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->OpenProtocol(controller, G(kProtocolA), nullptr, agent, nullptr, kGet), EFI_INVALID_PARAMETER);

  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs->OpenProtocolInformation(controller, G(kProtocolA), &entries, &count), EFI_SUCCESS);
  // Three opens succeeded, but two were alike, so two records remain, in the order of their first
  // open. The two refused opens left none.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(entries[0].AgentHandle, agent);
  EXPECT_EQ(entries[0].Attributes, kGet);
  EXPECT_EQ(entries[0].OpenCount, 2u);
  EXPECT_EQ(entries[1].ControllerHandle, child);
  EXPECT_EQ(entries[1].Attributes, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  // The entries come from pool and belong to the caller.
  EXPECT_EQ(bs->FreePool(entries), EFI_SUCCESS);

  // The get opens were made with a null controller, so a close that names another controller finds
  // no record.
  EXPECT_EQ(bs->CloseProtocol(controller, G(kProtocolA), agent, controller), EFI_NOT_FOUND);
  // One close removes the whole record, although its open count was 2; the same call again finds
  // nothing.
  EXPECT_EQ(bs->CloseProtocol(controller, G(kProtocolA), agent, nullptr), EFI_SUCCESS);
  EXPECT_EQ(bs->CloseProtocol(controller, G(kProtocolA), agent, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(bs->CloseProtocol(controller, G(kProtocolA), agent, child), EFI_SUCCESS);
  // The controller never had kProtocolB, so both this close and the query after it fail on the
  // protocol itself.
  EXPECT_EQ(bs->CloseProtocol(controller, G(kProtocolB), agent, child), EFI_NOT_FOUND);
  EXPECT_EQ(bs->OpenProtocolInformation(controller, G(kProtocolB), &entries, &count), EFI_NOT_FOUND);
}

TEST_F(ProtocolDatabaseTest, UninstallWithAChildOpenIsDenied) {
  EFI_HANDLE controller = nullptr;
  EFI_HANDLE agent = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&controller, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&agent, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  VOID *interface = nullptr;
  // The agent doubles as the child, as the child only has to be a valid handle other than the
  // controller.
  ASSERT_EQ(
      bs->OpenProtocol(controller, G(kProtocolA), &interface, agent, agent, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
      EFI_SUCCESS);
  // This open is never closed, so the reinstall and uninstall that succeed later show that a get
  // open does not block them.
  ASSERT_EQ(bs->OpenProtocol(controller, G(kProtocolA), &interface, agent, nullptr, kGet), EFI_SUCCESS);
  EXPECT_EQ(bs->UninstallProtocolInterface(controller, G(kProtocolA), &gInterfaceA), EFI_ACCESS_DENIED);
  EXPECT_EQ(bs->ReinstallProtocolInterface(controller, G(kProtocolA), &gInterfaceA, &gInterfaceC), EFI_ACCESS_DENIED);
  // Removes the child record, the one thing that held the interface in place.
  ASSERT_EQ(bs->CloseProtocol(controller, G(kProtocolA), agent, agent), EFI_SUCCESS);
  // Plain opens do not hold an interface.
  EXPECT_EQ(bs->ReinstallProtocolInterface(controller, G(kProtocolA), &gInterfaceA, &gInterfaceC), EFI_SUCCESS);
  // Asks the database directly, without a service call that could add an open record.
  EXPECT_EQ(machine.Protocols().InterfaceOf(controller, kProtocolA), &gInterfaceC);
  EXPECT_EQ(bs->UninstallProtocolInterface(controller, G(kProtocolA), &gInterfaceC), EFI_SUCCESS);
}

TEST_F(ProtocolDatabaseTest, LocateHandleAnswersBySearchTypeAndBufferSize) {
  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&first, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&second, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  // The first handle gets kProtocolB after the second one, so the order of installation differs
  // from the order in which the handles were made.
  ASSERT_EQ(bs->InstallProtocolInterface(&first, G(kProtocolB), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);

  UINTN size = 0;
  EXPECT_EQ(bs->LocateHandle(ByProtocol, G(kProtocolB), nullptr, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  std::array<EFI_HANDLE, 4> buffer{};
  // Sizes are in bytes, not handles: with 8-byte handles, 32 go in and 16 come back for the two
  // matches.
  size = sizeof buffer;
  ASSERT_EQ(bs->LocateHandle(ByProtocol, G(kProtocolB), nullptr, &size, buffer.data()), EFI_SUCCESS);
  EXPECT_EQ(size, 2 * sizeof(EFI_HANDLE));
  EXPECT_EQ(buffer[0], second);  // in the order the protocol was installed
  EXPECT_EQ(buffer[1], first);
  EXPECT_EQ(bs->LocateHandle(ByProtocol, nullptr, nullptr, &size, buffer.data()), EFI_INVALID_PARAMETER);
  // The successful call shrank the size to what it used, so the full size is set again.
  size = sizeof buffer;
  EXPECT_EQ(bs->LocateHandle(ByProtocol, G(kGroup), nullptr, &size, buffer.data()), EFI_NOT_FOUND);

  UINTN count = 0;
  EFI_HANDLE *all = nullptr;
  ASSERT_EQ(bs->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, &all), EFI_SUCCESS);
  EXPECT_EQ(count, 3u);  // the firmware's own image handle is one
  EXPECT_EQ(bs->FreePool(all), EFI_SUCCESS);
  // The pointer still holds the array just freed, so the null below shows that a failed call
  // resets both outputs.
  EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, G(kGroup), nullptr, &count, &all), EFI_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(all, nullptr);

  VOID *interface = nullptr;
  ASSERT_EQ(bs->LocateProtocol(G(kProtocolB), nullptr, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &gInterfaceB);
  EXPECT_EQ(bs->LocateProtocol(G(kGroup), nullptr, &interface), EFI_NOT_FOUND);
  EXPECT_EQ(bs->LocateProtocol(G(kGroup), nullptr, nullptr), EFI_INVALID_PARAMETER);
}

struct NotifyCount {
  int signals = 0;
};
// The context is the test's own counter, which the event only points to, so the counter has to
// live until the event is closed. EFIAPI keeps the calling convention that the services use for
// notify functions.
void EFIAPI CountNotify(EFI_EVENT, VOID *context) {
  ++static_cast<NotifyCount *>(context)->signals;
}

TEST_F(ProtocolDatabaseTest, RegisteredNotificationsHandOutEachNewInstallationOnce) {
  NotifyCount count;
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CountNotify, &count, &event), EFI_SUCCESS);
  VOID *registration = nullptr;
  // Registered while no handle has the protocol, so the signals and the installations handed out
  // below both start from nothing.
  ASSERT_EQ(bs->RegisterProtocolNotify(G(kProtocolA), event, &registration), EFI_SUCCESS);
  EFI_HANDLE first = nullptr;
  EFI_HANDLE second = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&first, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceA), EFI_SUCCESS);
  ASSERT_EQ(bs->InstallProtocolInterface(&second, G(kProtocolA), EFI_NATIVE_INTERFACE, &gInterfaceB), EFI_SUCCESS);
  // The notify function has already run for both installs, with no wait or poll in between.
  EXPECT_EQ(count.signals, 2);

  EFI_HANDLE found = nullptr;
  // Room for one handle, as a search by registration hands out one new installation at a time.
  UINTN size = sizeof found;
  ASSERT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, registration, &size, &found), EFI_SUCCESS);
  EXPECT_EQ(found, first);
  VOID *interface = nullptr;
  // Takes up where LocateHandle stopped, as both calls move the same registration forward: the
  // first installation is used up, so this gives the second.
  ASSERT_EQ(bs->LocateProtocol(G(kProtocolA), registration, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &gInterfaceB);
  // Both installations have been handed out, so either kind of search now finds nothing until
  // there is another.
  EXPECT_EQ(bs->LocateProtocol(G(kProtocolA), registration, &interface), EFI_NOT_FOUND);
  size = sizeof found;
  EXPECT_EQ(bs->LocateHandle(ByRegisterNotify, nullptr, registration, &size, &found), EFI_NOT_FOUND);

  // A reinstallation is news too; a closed event takes its registration with it.
  ASSERT_EQ(bs->ReinstallProtocolInterface(first, G(kProtocolA), &gInterfaceA, &gInterfaceC), EFI_SUCCESS);
  EXPECT_EQ(count.signals, 3);
  ASSERT_EQ(bs->LocateProtocol(G(kProtocolA), registration, &interface), EFI_SUCCESS);
  EXPECT_EQ(interface, &gInterfaceC);
  ASSERT_EQ(bs->CloseEvent(event), EFI_SUCCESS);
  // An unknown registration gives EFI_INVALID_PARAMETER, unlike a live one with nothing new, which
  // gives EFI_NOT_FOUND.
  EXPECT_EQ(bs->LocateProtocol(G(kProtocolA), registration, &interface), EFI_INVALID_PARAMETER);
}

// A path of vendor-like hardware nodes: each node's tag byte tells them apart.
std::vector<UINT8> PathOf(std::initializer_list<UINT8> tags) {
  std::vector<UINT8> path;
  for (UINT8 tag : tags) {
    // Each node is five bytes: type, subtype, the length 5 with its low byte first, and the tag.
    path.insert(path.end(), {HARDWARE_DEVICE_PATH, 0x05, 5, 0, tag});
  }
  // The end node adds four bytes, so a path with tags 1 and 2 is 5 + 5 + 4 = 14 bytes long.
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return path;
}

// Three handles form a small tree: the bus at {1}, with the disk at {1, 2} and the other at {1, 3}
// below it. Only the bus and the disk carry kProtocolA.
TEST_F(ProtocolDatabaseTest, LocateDevicePathFindsTheDeepestMatchAndAdvances) {
  std::vector<UINT8> bus = PathOf({1});
  std::vector<UINT8> disk = PathOf({1, 2});
  std::vector<UINT8> other = PathOf({1, 3});
  EFI_HANDLE busHandle = nullptr;
  EFI_HANDLE diskHandle = nullptr;
  EFI_HANDLE otherHandle = nullptr;
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&busHandle, &gEfiDevicePathProtocolGuid, bus.data(), G(kProtocolA),
                                                  &gInterfaceA, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&diskHandle, &gEfiDevicePathProtocolGuid, disk.data(), G(kProtocolA),
                                                  &gInterfaceA, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(bs->InstallMultipleProtocolInterfaces(&otherHandle, &gEfiDevicePathProtocolGuid, other.data(), nullptr),
            EFI_SUCCESS);

  // The bus matches one node of this path and the disk matches two, so the disk wins as the longer
  // match.
  std::vector<UINT8> file = PathOf({1, 2, 9});
  auto *path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(file.data());
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(bs->LocateDevicePath(G(kProtocolA), &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, diskHandle);
  // The caller's pointer moves past the two matched nodes, 2 * 5 = 10 bytes, and now stands at the
  // node with tag 9. Each further search has to set it to the start of a new path.
  EXPECT_EQ(reinterpret_cast<UINT8 *>(path), file.data() + 10);

  std::vector<UINT8> elsewhere = PathOf({1, 3, 9});
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(elsewhere.data());
  ASSERT_EQ(bs->LocateDevicePath(G(kProtocolA), &path, &device), EFI_SUCCESS);
  EXPECT_EQ(device, busHandle);  // the other handle lacks the protocol

  std::vector<UINT8> unrelated = PathOf({7});
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(unrelated.data());
  EXPECT_EQ(bs->LocateDevicePath(G(kProtocolA), &path, &device), EFI_NOT_FOUND);

  // The node claims a length of 2, less than its own 4-byte header, and no end node follows. The
  // length must be checked before it is used to step on.
  std::vector<UINT8> malformed = {HARDWARE_DEVICE_PATH, 0x05, 2, 0};
  path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(malformed.data());
  EXPECT_EQ(bs->LocateDevicePath(G(kProtocolA), &path, &device), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs->LocateDevicePath(G(kProtocolA), nullptr, &device), EFI_INVALID_PARAMETER);
}

TEST_F(ProtocolDatabaseTest, ProtocolsPerHandleListsInstallationOrder) {
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(
      bs->InstallMultipleProtocolInterfaces(&handle, G(kProtocolB), &gInterfaceB, G(kProtocolA), &gInterfaceA, nullptr),
      EFI_SUCCESS);
  EFI_GUID **guids = nullptr;
  UINTN count = 0;
  ASSERT_EQ(bs->ProtocolsPerHandle(handle, &guids, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // Compares the bytes, since the array may point to copies of the GUIDs and not to these
  // constants.
  EXPECT_EQ(std::memcmp(guids[0], &kProtocolB, sizeof(EFI_GUID)), 0);
  EXPECT_EQ(std::memcmp(guids[1], &kProtocolA, sizeof(EFI_GUID)), 0);
  // One call frees the array; the GUIDs it points to are not the caller's to free.
  EXPECT_EQ(bs->FreePool(guids), EFI_SUCCESS);
}

}  // namespace
}  // namespace hostfw::test
