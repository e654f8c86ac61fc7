// The configuration form's address texts: single addresses, lists, masks and the text written back.
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include <gtest/gtest.h>

#include <vector>

#include "Core/Machine.h"
#include "FakeMachine.h"
#include "Ip4Config2Nv.h"

namespace {

// The lists come from pool.
class Ip4Config2Text : public testing::Test {
 protected:
  Ip4Config2Text() {
    FakeMachine::Get().Reset();
    // gBS is a global, so each test has to point it at its own machine before any parser call.
    // Machine is a member and is already constructed when this body runs.
    gBS = Machine.BootServices();
  }

  hostfw::Machine Machine;
};

// Runs the parser on one text and returns each address as four bytes, so that a whole list can be
// compared in one expectation. The parser's status goes out through Status.
std::vector<std::vector<UINT8>> Parsed(const CHAR16 *Text, EFI_STATUS *Status) {
  EFI_IPv4_ADDRESS *List = nullptr;
  // A refused text has to leave List null: the loop then ends before its first element, whatever
  // Count holds.
  UINTN Count = 99;
  *Status = Ip4TextToAddressList(Text, &List, &Count);
  std::vector<std::vector<UINT8>> Out;
  for (UINTN Index = 0; Index < Count && List != nullptr; Index++) {
    Out.push_back({List[Index].Addr[0], List[Index].Addr[1], List[Index].Addr[2], List[Index].Addr[3]});
  }
  // The list belongs to the caller and is freed only after its bytes have been copied out.
  if (List != nullptr) {
    PoolFree(List);
  }
  return Out;
}

TEST_F(Ip4Config2Text, ListsAreSplitAtSpacesAndRefusedWhole) {
  struct Case {
    const CHAR16 *Text;
    EFI_STATUS Status;
    std::vector<std::vector<UINT8>> Addresses;
  };
  const Case Cases[] = {
      {nullptr, EFI_SUCCESS, {}},
      {u"", EFI_SUCCESS, {}},
      {u"   ", EFI_SUCCESS, {}},
      {u"10.0.0.8", EFI_SUCCESS, {{10, 0, 0, 8}}},
      {u"192.168.10.8 192.168.10.9", EFI_SUCCESS, {{192, 168, 10, 8}, {192, 168, 10, 9}}},
      {u" 1.2.3.4  5.6.7.8 ", EFI_SUCCESS, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {u"1.2.3.4 x", EFI_INVALID_PARAMETER, {}},
      {u"1.2.3", EFI_INVALID_PARAMETER, {}},
      {u"1.2.3.256", EFI_INVALID_PARAMETER, {}},
      {u"0001.0002.0003.00004", EFI_INVALID_PARAMETER, {}},
  };
  for (const Case &C : Cases) {
    // No row expects EFI_ABORTED. Parsed overwrites it inside the first expectation, so the two
    // checks must stay in this order.
    EFI_STATUS Status = EFI_ABORTED;
    EXPECT_EQ(Parsed(C.Text, &Status), C.Addresses);
    EXPECT_EQ(Status, C.Status);
  }
}

TEST_F(Ip4Config2Text, AddressesAndMasks) {
  EFI_IPv4_ADDRESS Address{};
  EXPECT_EQ(Ip4TextToAddress(u"255.255.255.255", &Address), EFI_SUCCESS);
  EXPECT_EQ(Address.Addr[3], 255);
  EXPECT_EQ(Ip4TextToAddress(u"", &Address), EFI_INVALID_PARAMETER);
  // A trailing space is refused here although the list parser accepts one.
  EXPECT_EQ(Ip4TextToAddress(u"10.0.0.1 ", &Address), EFI_INVALID_PARAMETER);

  CHAR16 Text[IP4_STR_MAX_SIZE];
  Ip4AddressToText({{255, 255, 255, 255}}, Text);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(Text)), u"255.255.255.255");
  Ip4AddressToText({{10, 0, 0, 5}}, Text);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(Text)), u"10.0.0.5");

  EXPECT_EQ(Ip4Config2MaskPrefixLength({{255, 255, 255, 0}}), 24U);
  EXPECT_EQ(Ip4Config2MaskPrefixLength({{255, 255, 255, 255}}), 32U);
  // Ones after a zero give 0, the same answer as the empty mask below, so 0 alone does not tell
  // the two apart.
  EXPECT_EQ(Ip4Config2MaskPrefixLength({{255, 0, 255, 0}}), 0U);
  EXPECT_EQ(Ip4Config2MaskPrefixLength({{0, 0, 0, 0}}), 0U);
}

}  // namespace
