/*
 * Checks the functions that measure, join, split and build binary device paths, and the accessors
 * for raw node headers. Inputs are byte vectors put together from a few sample nodes and end
 * nodes, and returned paths are compared byte for byte. Result measures a returned path and passes
 * it to Take, so tests free by hand just what does not go that way. The fixture resets the shared
 * fake machine first and expects an empty pool afterwards, which turns a leak in any test into a
 * failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <Library/DevicePathLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "DevicePathBytes.h"
#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

const Bytes A = Node(0x01, 0x01, {0x00, 0x1F});  // a 6-byte hardware node
// Ten bytes: a 4-byte header and six of data. With the 6 bytes of A and an end node of 4, a path
// of both measures 20.
const Bytes B = Node(0x03, 0x12, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});
// A file path node of 8 bytes, holding the name "z" and its NUL as 16-bit characters.
const Bytes Z = Node(0x04, 0x04, {'z', 0, 0, 0});

class DevicePathTest : public ::testing::Test {
 protected:
  // A path's size, or 0: every call gets a heap copy of exactly the given bytes, so any read past
  // them is caught by the address sanitizer.
  UINTN SizeOf(const Bytes &Path) {
    std::unique_ptr<UINT8[]> Exact(new UINT8[Path.size()]);
    std::memcpy(Exact.get(), Path.data(), Path.size());
    return GetDevicePathSize(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Exact.get()));
  }

  void SetUp() override { Machine.Reset(); }
  // Every test must leave the pool as it found it.
  void TearDown() override { EXPECT_EQ(Machine.Live.size(), 0u); }

  // Clears the switch that fails everything at once, so that the countdown alone decides: with 1,
  // one allocation succeeds and the next one fails.
  void FailAllocationsAfter(int Successes) {
    Machine.FailAllocations = false;
    Machine.AllocationsBeforeFailure = Successes;
  }

  // Turns a returned path into bytes. A null path is recorded as a failure and yields an empty
  // vector, so the test goes on; the ASSERT macros cannot be used here because they need a
  // function returning void.
  Bytes Result(EFI_DEVICE_PATH_PROTOCOL *Path) {
    EXPECT_NE(Path, nullptr);
    return Path == nullptr ? Bytes{} : Take(Path, GetDevicePathSize(Path));
  }

  FakeMachine &Machine = FakeMachine::Get();
};

TEST_F(DevicePathTest, WellFormedPathsAreMeasuredMalformedOnesAreZero) {
  struct Case {
    const char *Name;
    Bytes Path;
    // Zero marks a malformed path and cannot be mistaken for a length, since even an empty path
    // takes 4 bytes for its end node. Lengths below 4 are refused for any node, and an end node
    // must be exactly 4 long.
    UINTN Size;
  } const Cases[] = {
      {"lone end node", End, 4},
      {"two nodes", Join({A, B, End}), 20},
      {"two instances", Join({A, EndInstance, B, End}), 24},
      {"first node length 3", Join({{0x01, 0x01, 0x03, 0x00}, End}), 0},
      {"zero-length node", Join({{0x01, 0x01, 0x00, 0x00}, End}), 0},
      {"end node of length 8", {0x7F, 0xFF, 0x08, 0x00, 0, 0, 0, 0}, 0},
      {"end-instance node of length 2", Join({{0x7F, 0x01, 0x02, 0x00}, End}), 0},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(SizeOf(C.Path), C.Size) << C.Name;
  }
  EXPECT_EQ(GetDevicePathSize(nullptr), 0u);
}

TEST_F(DevicePathTest, TheSizeBoundKeepsTheWalkInsideTheBuffer) {
  struct Case {
    const char *Name;
    // The walk must find a whole end node within the given size; bytes after it are ignored. The
    // node that runs past claims 0x2C, or 44, bytes in a buffer of 8. A length of 0 would keep a
    // walk on the same node forever.
    Bytes Buffer;
    BOOLEAN WellFormed;
  } const Cases[] = {
      {"exact fit", Join({A, End}), TRUE},
      {"room to spare", Join({A, End, {0xEE, 0xEE}}), TRUE},
      {"no end node", Join({A, A}), FALSE},
      {"end node cut short", Join({A, {0x7F, 0xFF}}), FALSE},
      {"node running past the buffer", {0x01, 0x01, 0x2C, 0x00, 0, 0, 0, 0}, FALSE},
      {"header cut short", {0x01, 0x01}, FALSE},
      {"node length 0 at the edge", {0x01, 0x01, 0x00, 0x00}, FALSE},
  };
  for (const Case &C : Cases) {
    // The allocation ends exactly where the size argument says, so a header read beyond the bound
    // is caught.
    std::unique_ptr<UINT8[]> Exact(new UINT8[C.Buffer.size()]);
    std::memcpy(Exact.get(), C.Buffer.data(), C.Buffer.size());
    EXPECT_EQ(IsDevicePathWellFormed(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Exact.get()), C.Buffer.size()),
              C.WellFormed)
        << C.Name;
  }
}

TEST_F(DevicePathTest, AppendJoinsTheSecondPathToTheLastInstance) {
  struct Case {
    const char *Name;
    // A null pointer here passes a null path to the library, which is a different input from
    // Empty, a path made of an end node alone. Both add nothing to the result.
    const Bytes *First;
    const Bytes *Second;
    Bytes Expected;
  };
  const Bytes Empty = End;
  // Just the final end node gives way to the appended path. The instance end in the middle stays,
  // so Z lands behind B and not behind A.
  const Bytes Two = Join({A, EndInstance, B, End});
  const Bytes JustZ = Join({Z, End});
  const Bytes JustA = Join({A, End});
  const Case Cases[] = {
      {"both missing", nullptr, nullptr, End},
      {"first missing", nullptr, &JustZ, JustZ},
      {"second missing", &JustA, nullptr, JustA},
      {"empty first", &Empty, &JustZ, JustZ},
      {"empty second", &JustA, &Empty, JustA},
      {"two instances then Z", &Two, &JustZ, Join({A, EndInstance, B, Z, End})},
  };
  for (const Case &C : Cases) {
    const Bytes Got =
        Result(AppendDevicePath(C.First ? AsPath(*C.First) : nullptr, C.Second ? AsPath(*C.Second) : nullptr));
    EXPECT_EQ(Got, C.Expected) << C.Name;
  }
}

TEST_F(DevicePathTest, MalformedInputGivesNothing) {
  // The first header claims 3 bytes, less than its own size, so the path cannot be walked. The
  // two-path functions get it on either side.
  const Bytes Bad = Join({{0x01, 0x01, 0x03, 0x00}, End});
  const Bytes Good = Join({A, End});
  EXPECT_EQ(AppendDevicePath(AsPath(Bad), AsPath(Good)), nullptr);
  EXPECT_EQ(AppendDevicePath(AsPath(Good), AsPath(Bad)), nullptr);
  EXPECT_EQ(DuplicateDevicePath(AsPath(Bad)), nullptr);
  EXPECT_EQ(AppendDeviceNode(AsPath(Good), AsPath(Bad)), nullptr) << "a node shorter than its header";
  EXPECT_EQ(AddDevicePathInstance(AsPath(Bad), AsPath(Good)), nullptr);
  EXPECT_EQ(AddDevicePathInstance(AsPath(Good), AsPath(Bad)), nullptr);
  // A missing instance is refused, unlike a missing second path in AppendDevicePath, which counts
  // as empty.
  EXPECT_EQ(AddDevicePathInstance(AsPath(Good), nullptr), nullptr);
}

TEST_F(DevicePathTest, AppendNodeAddsOneNodeAndAnEnd) {
  // A is a bare node with no end node behind it, so the function has to rely on the node's own
  // length and supply the end itself.
  EXPECT_EQ(Result(AppendDeviceNode(nullptr, AsPath(A))), Join({A, End}));
  const Bytes Path = Join({A, End});
  EXPECT_EQ(Result(AppendDeviceNode(AsPath(Path), AsPath(Z))), Join({A, Z, End}));
  EXPECT_EQ(Result(AppendDeviceNode(AsPath(Path), nullptr)), Path);
  // With both arguments missing the result is still a valid path, the lone end node, and not null.
  EXPECT_EQ(Result(AppendDeviceNode(nullptr, nullptr)), End);
}

TEST_F(DevicePathTest, CreateDeviceNodeRefusesLengthsBelowTheHeader) {
  EXPECT_EQ(CreateDeviceNode(1, 1, 3), nullptr);
  EFI_DEVICE_PATH_PROTOCOL *Created = CreateDeviceNode(1, 1, 6);
  ASSERT_NE(Created, nullptr);
  // The result is a bare node of a header and two zeroed bytes. No end node follows that would let
  // it be measured, so the size is given outright.
  EXPECT_EQ(Take(Created, 6), (Bytes{0x01, 0x01, 0x06, 0x00, 0x00, 0x00}));
}

TEST_F(DevicePathTest, FileDevicePathFollowsTheHandlesPath) {
  // Six characters and a NUL take 14 bytes; the header makes it 18 and the end node brings the
  // path to 22.
  const Bytes FileNode = Node(0x04, 0x04, {'\\', 0, 'a', 0, '.', 0, 'e', 0, 'f', 0, 'i', 0, 0, 0});
  EXPECT_EQ(Result(BuildFileDevicePath(nullptr, u"\\a.efi")), Join({FileNode, End}));
  EXPECT_EQ(Join({FileNode, End}).size(), 22u);

  // Just the addresses of these two variables matter: they serve as handles, one with a device
  // path installed and one without.
  int Device = 0;
  int Bare = 0;
  const Bytes DevicePath = Join({A, End});
  Machine.InstallProtocol(&Device, gEfiDevicePathProtocolGuid, const_cast<UINT8 *>(DevicePath.data()));
  // The lookup returns the installed pointer itself and no copy, so there is nothing to free.
  EXPECT_EQ(GetHandleDevicePath(&Device), AsPath(DevicePath));
  EXPECT_EQ(GetHandleDevicePath(&Bare), nullptr);
  EXPECT_EQ(Result(BuildFileDevicePath(&Device, u"\\a.efi")), Join({A, FileNode, End}));
  // A handle without a device path is treated like no handle: the result holds the file node
  // alone.
  EXPECT_EQ(Result(BuildFileDevicePath(&Bare, u"\\a.efi")), Join({FileNode, End}));
}

TEST_F(DevicePathTest, FileNamesTooLongForANodeAreRefused) {
  // The node holds 4 header bytes and the name with its NUL in a 16-bit length.
  const std::u16string Fits(32764, u'x');
  // With 32764 characters the node takes 4 + 32765 * 2 = 65534 bytes, or 0xFFFE. One character
  // more makes 65536, which no longer fits the length field.
  const std::u16string TooLong(32765, u'x');
  EFI_DEVICE_PATH_PROTOCOL *Built = BuildFileDevicePath(nullptr, Fits.c_str());
  ASSERT_NE(Built, nullptr);
  EXPECT_EQ(DevicePathNodeSize(Built), 0xFFFEu);
  PoolFree(Built);
  EXPECT_EQ(BuildFileDevicePath(nullptr, TooLong.c_str()), nullptr);
}

TEST_F(DevicePathTest, InstancesAreTakenOneByOne) {
  // The path ends in an instance end followed directly by the end node, so its third instance is
  // empty and comes out as a lone end node.
  const Bytes Three = Join({A, EndInstance, B, Z, EndInstance, End});
  auto *Cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(AsPath(Three));
  const Bytes Expected[] = {Join({A, End}), Join({B, Z, End}), End};
  for (const Bytes &Instance : Expected) {
    ASSERT_NE(Cursor, nullptr);
    UINTN Size = 0;
    // Each call returns a copy closed by a full end node, even where the source has an instance
    // end, and moves Cursor to the next instance. Size counts that end node: 10, 22 and 4 bytes
    // here. After the last instance Cursor is null.
    EFI_DEVICE_PATH_PROTOCOL *Copy = NextDevicePathInstance(&Cursor, &Size);
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(Size, Instance.size());
    EXPECT_EQ(Take(Copy, Size), Instance);
  }
  EXPECT_EQ(Cursor, nullptr);

  // Starts at a value other than 0, so the zero checked below must have been written by the call.
  UINTN Size = 99;
  EXPECT_EQ(NextDevicePathInstance(&Cursor, &Size), nullptr);
  EXPECT_EQ(Size, 0u);
  const Bytes Bad = Join({{0x01, 0x01, 0x03, 0x00}, End});
  Cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL *>(AsPath(Bad));
  EXPECT_EQ(NextDevicePathInstance(&Cursor, &Size), nullptr);
  EXPECT_EQ(Cursor, AsPath(Bad)) << "a malformed path is not stepped over";
}

TEST_F(DevicePathTest, AddInstanceTurnsTheEndIntoAnInstanceEnd) {
  const Bytes First = Join({A, End});
  const Bytes Second = Join({B, End});
  EXPECT_EQ(Result(AddDevicePathInstance(nullptr, AsPath(Second))), Second);
  // The end node of the first path becomes an instance end of the same length, so the result is as
  // long as both inputs together: 10 + 14 = 24 bytes.
  EXPECT_EQ(Result(AddDevicePathInstance(AsPath(First), AsPath(Second))), Join({A, EndInstance, B, End}));
}

TEST_F(DevicePathTest, AllocationFailureGivesNothingAndLeaksNothing) {
  const Bytes Path = Join({A, End});
  // Even one successful allocation is not enough to append a node. In that round the block already
  // obtained must be given back, which TearDown verifies.
  for (int Successes = 0; Successes < 2; Successes++) {
    FailAllocationsAfter(Successes);
    EFI_DEVICE_PATH_PROTOCOL *Appended = AppendDeviceNode(AsPath(Path), AsPath(Z));
    EXPECT_EQ(Appended, nullptr) << Successes;
  }
  Machine.FailAllocations = true;
  EXPECT_EQ(BuildFileDevicePath(nullptr, u"x"), nullptr);
  EXPECT_EQ(CreateDeviceNode(1, 1, 8), nullptr);
  // Joining two missing paths also allocates, because the lone end node it returns belongs to the
  // caller.
  EXPECT_EQ(AppendDevicePath(nullptr, nullptr), nullptr);
}

TEST_F(DevicePathTest, NodeAccessorsReadUnalignedFields) {
  // Offset 1 puts the node at an odd address; the length is little-endian.
  const Bytes Buffer = {0xEE, 0x04, 0x04, 0x06, 0x01, 'a', 0};
  const UINT8 *Node = Buffer.data() + 1;
  EXPECT_EQ(DevicePathType(Node), 0x04);
  EXPECT_EQ(DevicePathSubType(Node), 0x04);
  EXPECT_EQ(DevicePathNodeSize(Node), 0x106u);
  // Computing the next node must not read there: the buffer holds 7 bytes, far short of offset
  // 0x106.
  EXPECT_EQ(reinterpret_cast<const UINT8 *>(DevicePathNextNode(Node)), Node + 0x106);
  EXPECT_FALSE(IsEndTypeDevicePathNode(Node));
  EXPECT_TRUE(IsEndTypeDevicePathNode(EndInstance.data()));
  // An instance end has the end type but does not finish the whole path; the subtype tells the two
  // apart.
  EXPECT_FALSE(IsDevicePathEnd(EndInstance.data()));
  EXPECT_TRUE(IsDevicePathEnd(End.data()));

  UINT8 Written[5] = {};
  EXPECT_EQ(DevicePathSetEnd(Written + 1), Written + 1);
  EXPECT_EQ(Bytes(Written + 1, Written + 5), End);
  EXPECT_EQ(DevicePathNodeSetSize(Written + 1, 0xFFFF), 0xFFFF);
  // The node starts at index 1 and its length sits at offset 2, so the two length bytes are at
  // indexes 3 and 4.
  EXPECT_EQ(Written[3], 0xFF);
  EXPECT_EQ(Written[4], 0xFF);
}

TEST_F(DevicePathTest, NodeSizesOutsideTheFieldAreAssertions) {
  UINT8 Written[4] = {};
  // The nearest values outside the range: one below the 4-byte header and one above the largest
  // 16-bit length.
  for (const UINTN Length : {UINTN(3), UINTN(0x10000)}) {
    EXPECT_ASSERTION_UNWINDS(DevicePathNodeSetSize(Written, Length),
                             "(Length >= sizeof (EFI_DEVICE_PATH_PROTOCOL)) && (Length < 0x00010000)");
  }
  EXPECT_ASSERTION_UNWINDS(DevicePathType(nullptr), "Node != ((void *) 0)");
}

}  // namespace
