// A redirection's TargetAddress items: the first usable one is taken whole, nothing else moves the target.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeMachine.h"
#include "IScsiRedirect.h"

namespace {

class IscsiRedirect : public ::testing::Test {
 protected:
  void SetUp() override { FakeMachine::Get().Reset(); }
  void TearDown() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()); }
};

struct Redirected {
  EFI_STATUS Status;
  ISCSI_SESSION_SETTINGS Config;
};

// The login data as a target sends it: each item ends in a NUL.
Redirected Take(const std::string &Items) {
  Redirected Result = {};
  Result.Config.TargetIp = {{10, 0, 0, 1}};
  Result.Config.TargetPort = 3260;
  // A copy gives the parser a writable buffer. The size passed counts only the NULs written in the
  // items, so the string's own terminator does not stand in for a missing one.
  std::string Data = Items;
  Result.Status = IscsiTakeRedirect(Data.data(), UINT32(Data.size()), &Result.Config);
  return Result;
}

TEST_F(IscsiRedirect, TheFirstUsableAddressIsTaken) {
  struct Case {
    std::string Items;
    UINT8 Ip[4];
    UINT16 Port;
  };
  // The explicit lengths keep the embedded NULs; built from the literal alone, each string would
  // end at its first item. A group tag without a port, a host name and port 70000 each make an
  // item unusable, and the next one is tried. An address without a port gives 3260, and in the
  // last row the first usable item wins over a later one.
  const Case Cases[] = {
      {std::string("TargetAddress=10.1.1.9:3261,1\0", 30), {10, 1, 1, 9}, 3261},
      {std::string("TargetAddress=10.1.1.9\0", 23), {10, 1, 1, 9}, 3260},
      {std::string("TargetAddress=10.1.1.9,1\0TargetAddress=10.1.1.8:3262\0", 53), {10, 1, 1, 8}, 3262},
      {std::string("TargetAddress=disk.example:3261\0TargetAddress=10.1.1.7\0", 55), {10, 1, 1, 7}, 3260},
      {std::string("TargetAddress=10.1.1.6:70000\0TargetAddress=10.1.1.5:65535\0", 58), {10, 1, 1, 5}, 65535},
      {std::string("TargetAddress=10.1.1.4:1\0TargetAddress=10.1.1.3\0", 48), {10, 1, 1, 4}, 1},
  };
  for (const Case &C : Cases) {
    const Redirected R = Take(C.Items);
    // This status is how a taken redirection is reported; plain success would not be enough.
    ASSERT_EQ(R.Status, EFI_MEDIA_CHANGED) << C.Items;
    EXPECT_EQ(std::memcmp(R.Config.TargetIp.Addr, C.Ip, 4), 0) << C.Items;
    EXPECT_EQ(UINT16(R.Config.TargetPort), C.Port) << C.Items;
  }
}

TEST_F(IscsiRedirect, NoUsableAddressLeavesTheTarget) {
  struct Case {
    std::string Items;
    EFI_STATUS Expected;
  };
  // The status tells three situations apart: no TargetAddress item at all, such items but none
  // usable, and data that does not split into key=value items each ended by a NUL.
  const Case Cases[] = {
      {std::string("TargetPortalGroupTag=1\0", 23), EFI_NOT_FOUND},
      {std::string("TargetAddress=10.1.1.9,1\0", 25), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=[fe80::1]:3260\0", 29), EFI_INVALID_PARAMETER},
      // A port that does not parse must not be kept for an address that does, or the reverse.
      {std::string("TargetAddress=10.1.1.9:0\0", 25), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=10.1.1.9:\0", 24), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=10.1.1.9:32a\0", 27), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=10.1.1.9:3260000\0", 31), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=10.1.1.256:3261\0", 30), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=10.1.1.1111111111111111:3261\0", 43), EFI_INVALID_PARAMETER},
      {std::string("TargetAddress=10.1.1.9", 22), EFI_PROTOCOL_ERROR},  // no ending NUL
      {std::string("TargetAddress\0", 14), EFI_PROTOCOL_ERROR},
  };
  for (const Case &C : Cases) {
    const Redirected R = Take(C.Items);
    EXPECT_EQ(R.Status, C.Expected) << C.Items;
    // The starting address set by Take; the port is compared too, so an address or a port taken
    // alone would show.
    const UINT8 Old[4] = {10, 0, 0, 1};
    EXPECT_EQ(std::memcmp(R.Config.TargetIp.Addr, Old, 4), 0) << C.Items;
    EXPECT_EQ(UINT16(R.Config.TargetPort), 3260) << C.Items;
  }
}

}  // namespace
