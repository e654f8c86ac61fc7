/*
 * Exercises configuration table lookup, variable reads into pool and file names in device path
 * nodes against the fake firmware. Tests of the fixture start from a reset FakeMachine and end
 * with a check that no pool block is live, so each returned buffer has to be freed by the test.
 * Output variables are often filled with a wrong value first, which shows that the helper writes
 * them on failure too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <Library/BaseLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiLib.h>

#include "AssertionCapture.h"
#include "FakeMachine.h"

namespace {

constexpr EFI_GUID First = {0x11111111, 0x1111, 0x1111, {1, 1, 1, 1, 1, 1, 1, 1}};
constexpr EFI_GUID Second = {0x22222222, 0x2222, 0x2222, {2, 2, 2, 2, 2, 2, 2, 2}};
// Never added to the firmware, so looking it up has to fail.
constexpr EFI_GUID Missing = {0x33333333, 0x3333, 0x3333, {3, 3, 3, 3, 3, 3, 3, 3}};

class UefiLibTest : public ::testing::Test {
 protected:
  void SetUp() override { Firmware.Reset(); }
  void TearDown() override { EXPECT_EQ(Firmware.Live.size(), 0u); }
  FakeMachine &Firmware = FakeMachine::Get();
};

TEST_F(UefiLibTest, FirstConfigurationTableWithTheGuidWins) {
  int One = 1, Two = 2, Three = 3;
  Firmware.AddConfigurationTable(First, &One);
  Firmware.AddConfigurationTable(Second, &Two);
  Firmware.AddConfigurationTable(Second, &Three);
  VOID *Table = &One;
  EXPECT_EQ(FindConfigurationTable(&Second, &Table), EFI_SUCCESS);
  EXPECT_EQ(Table, &Two);
  // Table still points at Two here, so the null below shows that a failed lookup clears the
  // output.
  EXPECT_EQ(FindConfigurationTable(&Missing, &Table), EFI_NOT_FOUND);
  EXPECT_EQ(Table, nullptr);
}

TEST_F(UefiLibTest, ReadVariableToPoolCopiesTheDataIntoPool) {
  Firmware.SetVariable(u"Data", First, {1, 2, 3});
  Firmware.SetVariable(u"Empty", First, {});
  struct Case {
    const CHAR16 *Name;
    EFI_STATUS Status;
    std::vector<UINT8> Value;
  } const Cases[] = {
      {u"Data", EFI_SUCCESS, {1, 2, 3}},
      {u"Empty", EFI_SUCCESS, {}},
      {u"Nothing", EFI_NOT_FOUND, {}},
  };
  for (const Case &C : Cases) {
    // Neither starting value is a possible result, so a helper that left an output untouched would
    // fail the checks below.
    VOID *Value = &Firmware;
    UINTN Size = 99;
    EXPECT_EQ(ReadVariableToPool(C.Name, &First, &Value, &Size), C.Status);
    EXPECT_EQ(Size, C.Value.size());
    // An empty variable reads successfully but gives no buffer, just like a missing one; only the
    // status tells the two apart.
    if (C.Value.empty()) {
      EXPECT_EQ(Value, nullptr);
    } else {
      ASSERT_NE(Value, nullptr);
      EXPECT_EQ(std::memcmp(Value, C.Value.data(), Size), 0);
      PoolFree(Value);
    }
  }
  VOID *Value = nullptr;
  EXPECT_EQ(ReadVariableToPool(u"Data", &First, &Value, nullptr), EFI_SUCCESS) << "the size is optional";
  PoolFree(Value);
}

TEST_F(UefiLibTest, ReadVariableToPoolEndsUnterminatedText) {
  // Two bytes with no terminator: a length of 2 is found only if the helper puts a zero after the
  // data.
  Firmware.SetVariable(u"Narrow", First, {'e', 'n'});
  // An odd byte count: the third byte needs one zero to complete the second CHAR16 and two more to
  // form the terminator, so StrLen gives 2 only with three zero bytes after the data.
  Firmware.SetVariable(u"Odd", First, {'a', 0, 'b'});
  VOID *Value = nullptr;
  ASSERT_EQ(ReadVariableToPool(u"Narrow", &First, &Value, nullptr), EFI_SUCCESS);
  EXPECT_EQ(AsciiStrLen(static_cast<CHAR8 *>(Value)), 2u);
  PoolFree(Value);
  ASSERT_EQ(ReadVariableToPool(u"Odd", &First, &Value, nullptr), EFI_SUCCESS);
  EXPECT_EQ(StrLen(static_cast<CHAR16 *>(Value)), 2u);
  PoolFree(Value);
}

TEST_F(UefiLibTest, ReadVariableToPoolReportsPoolExhaustion) {
  Firmware.SetVariable(u"Data", First, {1, 2, 3});
  Firmware.FailAllocations = true;
  VOID *Value = &Firmware;
  // The failed allocation raises an assertion inside the helper. The capture records it and lets
  // the helper carry on, so its status and cleared output can be checked as well.
  AssertionCapture Capture;
  EXPECT_EQ(ReadVariableToPool(u"Data", &First, &Value, nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Value, nullptr);
  EXPECT_EQ(Capture.Expressions(), std::vector<std::string>{"*Value != ((void *) 0)"});
}

TEST_F(UefiLibTest, OnlyAWholeFirmwareFileNodeHasAFileName) {
  // A four-byte header, whose last two bytes hold the length 20 with the low byte first, and then
  // the 16-byte GUID.
  UINT8 FileNode[20] = {0x04, 0x06, 20, 0};
  std::memcpy(FileNode + 4, &First, sizeof(First));
  EFI_GUID *Name = GetFvFileNameFromNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(FileNode));
  // The name points into the node and is not a copy, so it must not be freed and is valid only as
  // long as the node.
  EXPECT_EQ(reinterpret_cast<UINT8 *>(Name), FileNode + 4);

  // The first two rows each change one of the two type bytes, the third has the right type but a
  // length that covers only the header, and the last ends a device path.
  const UINT8 Others[][4] = {{0x04, 0x04, 20, 0}, {0x01, 0x06, 20, 0}, {0x04, 0x06, 4, 0}, {0x7F, 0xFF, 4, 0}};
  for (const auto &Other : Others) {
    UINT8 Node[20] = {};
    std::memcpy(Node, Other, sizeof(Other));
    EXPECT_EQ(GetFvFileNameFromNode(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node)), nullptr)
        << int(Other[0]) << "/" << int(Other[1]) << " length " << int(Other[2]);
  }
}

}  // namespace
