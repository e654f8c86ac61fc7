// IPv4 address rules and address text.
#include <Library/NetLib.h>

#include <gtest/gtest.h>

#include "FakeMachine.h"

namespace {

// The result is in host order, so Ip(10, 0, 0, 1) is 0x0A000001. The casts come before the shifts
// because a UINT8 would be promoted to int, and 255 << 24 does not fit in a signed int.
constexpr IP4_ADDR Ip(UINT8 A, UINT8 B, UINT8 C, UINT8 D) {
  return IP4_ADDR(A) << 24 | IP4_ADDR(B) << 16 | IP4_ADDR(C) << 8 | D;
}

TEST(NetAddress, UnicastDependsOnTheMask) {
  struct Case {
    IP4_ADDR Address, Mask;
    BOOLEAN Unicast;
  } Cases[] = {
      {Ip(10, 0, 0, 1), Ip(255, 0, 0, 0), TRUE},
      {Ip(10, 255, 255, 255), Ip(255, 0, 0, 0), FALSE},
      {Ip(10, 0, 0, 0), Ip(255, 0, 0, 0), FALSE},
      {Ip(10, 0, 0, 0), Ip(255, 255, 255, 254), TRUE},
      {Ip(10, 0, 0, 1), Ip(255, 255, 255, 255), FALSE},
      {Ip(0, 0, 0, 0), Ip(255, 255, 255, 254), FALSE},
      {Ip(255, 255, 255, 255), Ip(255, 255, 255, 254), FALSE},
      {Ip(192, 168, 1, 7), Ip(255, 255, 255, 0), TRUE},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(NetIsIp4UnicastAddress(C.Address, C.Mask), C.Unicast) << std::hex << C.Address << "/" << C.Mask;
  }
}

TEST(NetAddress, PrefixLengthsAndClasses) {
  // A mask with a hole has no prefix length and gives a marker value, kept apart from 0, which is
  // the valid length of the empty mask.
  EXPECT_EQ(NetMaskPrefixLength(Ip(255, 255, 0, 255)), IP4_MASK_NOT_CONTIGUOUS);
  EXPECT_EQ(NetMaskPrefixLength(0), 0);
  EXPECT_EQ(NetMaskPrefixLength(Ip(255, 255, 255, 0)), 24);
  EXPECT_EQ(NetMaskPrefixLength(0xFFFFFFFF), 32);
  // The table is indexed by prefix length, so entry 1 has just the top bit set.
  EXPECT_EQ(gIp4AllMasks[1], 0x80000000u);
  EXPECT_EQ(NetGetAddressClass(Ip(10, 0, 0, 1)), IP4_ADDR_CLASSA);
  EXPECT_EQ(NetGetAddressClass(Ip(172, 16, 0, 1)), IP4_ADDR_CLASSB);
  EXPECT_EQ(NetGetAddressClass(Ip(192, 168, 0, 1)), IP4_ADDR_CLASSC);
  EXPECT_EQ(NetGetAddressClass(Ip(224, 0, 0, 1)), IP4_ADDR_CLASSD);
  EXPECT_EQ(NetGetAddressClass(Ip(240, 0, 0, 1)), IP4_ADDR_CLASSE);
  EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
}

TEST(NetAddress, TextMustBeAWholeAddress) {
  FakeMachine::Get().Reset();
  struct Case {
    const char16_t *Text;
    EFI_STATUS Status;
    // The bytes are compared on success only, so the failing rows leave them empty.
    UINT8 Bytes[4];
  } Cases[] = {
      {u"192.168.0.1", EFI_SUCCESS, {192, 168, 0, 1}}, {u"192.168.0.1/24", EFI_SUCCESS, {192, 168, 0, 1}},
      {u"192.168.0.1 ", EFI_INVALID_PARAMETER, {}},    {u"192.168.0", EFI_INVALID_PARAMETER, {}},
      {u"192.168.0.256", EFI_INVALID_PARAMETER, {}},   {u"", EFI_INVALID_PARAMETER, {}},
  };
  for (const Case &C : Cases) {
    EFI_IPv4_ADDRESS Address{};
    EXPECT_EQ(NetTextToIp4Address(C.Text, &Address), C.Status);
    if (C.Status == EFI_SUCCESS) {
      // The parsed address is turned into a host-order number first, to match what Ip builds.
      EXPECT_EQ(NetIp4FromAddress(Address), Ip(C.Bytes[0], C.Bytes[1], C.Bytes[2], C.Bytes[3]));
    }
  }
  EFI_IPv6_ADDRESS Six{};
  ASSERT_EQ(NetTextToIp6Address(u"fe80::1", &Six), EFI_SUCCESS);
  EXPECT_TRUE(NetIsIp6LinkLocal(&Six));
  EXPECT_FALSE(NetIsIp6Unspecified(&Six));
  // The 1 in the fourth group lies beyond the fe80 prefix but within the first 64 bits, and the
  // address must then no longer count as link-local.
  ASSERT_EQ(NetTextToIp6Address(u"fe80:0:0:1::1", &Six), EFI_SUCCESS);
  EXPECT_FALSE(NetIsIp6LinkLocal(&Six));
  ASSERT_EQ(NetTextToIp6Address(u"::", &Six), EFI_SUCCESS);
  EXPECT_TRUE(NetIsIp6Unspecified(&Six));
  // Text after a valid address makes the whole string invalid, as the trailing blank does for
  // IPv4.
  EXPECT_EQ(NetTextToIp6Address(u"fe80::1 x", &Six), EFI_INVALID_PARAMETER);
}

}  // namespace
