// The stored configuration: exact bytes for known contents, and damaged variables read safely.
#include <gtest/gtest.h>

#include <Library/MemoryAllocationLib.h>
#include <Library/NetLib.h>

#include "FakeMachine.h"
#include "Ip4Config2Variable.h"

namespace {

// Collects what the decoder visits. Each item's bytes are copied during the visit, so they can be
// compared after the decoder has returned. Visits append, so a reused Seen must be cleared between
// decodes.
struct Seen {
  std::vector<std::pair<UINT32, std::vector<UINT8>>> Items;
  static VOID Visit(VOID *Context, const IP4_CONFIG2_SAVED_ITEM &Item) {
    auto *Bytes = static_cast<const UINT8 *>(Item.Data);
    static_cast<Seen *>(Context)->Items.push_back({Item.DataType, std::vector<UINT8>(Bytes, Bytes + Item.DataSize)});
  }
};

// Copies the encoded variable into a vector and returns its pool buffer at once, which the
// fixture's check for live allocations depends on.
std::vector<UINT8> Encode(const std::vector<IP4_CONFIG2_SAVED_ITEM> &Items) {
  UINTN Size = 0;
  UINT8 *Variable = Ip4Config2EncodeVariable(Items.data(), UINT32(Items.size()), &Size);
  std::vector<UINT8> Bytes(Variable, Variable + Size);
  PoolFree(Variable);
  return Bytes;
}

// The checksum checked independently: 16-bit little-endian words summed with end-around carry.
UINT16 Sum(const std::vector<UINT8> &Bytes) {
  UINT32 Total = 0;
  for (std::size_t Index = 0; Index < Bytes.size(); Index += 2) {
    Total += Bytes[Index] | (Index + 1 < Bytes.size() ? Bytes[Index + 1] << 8 : 0);
    // One fold a step is enough: at most 0xFFFF + 0xFFFF = 0x1FFFE, which folds to 0xFFFE + 1 =
    // 0xFFFF. An odd last byte counts as the low half of its word.
    Total = (Total & 0xFFFF) + (Total >> 16);
  }
  return UINT16(Total);
}

class Ip4Config2Variable : public testing::Test {
 protected:
  Ip4Config2Variable() { FakeMachine::Get().Reset(); }
  // Runs after every test, so a buffer left unfreed by the encoder, the decoder or a helper fails
  // the test that left it.
  ~Ip4Config2Variable() override { EXPECT_TRUE(FakeMachine::Get().Live.empty()); }
};

TEST_F(Ip4Config2Variable, AFreshControllerStoresThePolicyAloneIn20Bytes) {
  const UINT32 Static = 0;
  const std::vector<UINT8> Bytes = Encode({{1, &Static, 4}});
  // 2 bytes of checksum, 2 of record count, 12 for the one record and 4 of data make 20. The
  // record holds offset 16, size 4 and type 1, each as a 32-bit little-endian number. The
  // comparison skips the checksum, which Sum covers.
  ASSERT_EQ(Bytes.size(), 20u);
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin() + 2, Bytes.end()),
            (std::vector<UINT8>{1, 0, 16, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Sum(Bytes), 0xFFFF);
}

TEST_F(Ip4Config2Variable, AManualAddressAndTwoGatewaysMake60BytesReadBackInOrder) {
  const UINT32 Static = 0;
  const UINT8 Manual[8] = {10, 0, 0, 5, 255, 255, 255, 0};
  const UINT8 Gateways[8] = {10, 0, 0, 1, 10, 0, 0, 2};
  const std::vector<UINT8> Bytes = Encode({{1, &Static, 4}, {2, Manual, 8}, {3, Gateways, 8}});
  // 4 + 3 * 12 bytes of records + 4 + 8 + 8 of data = 60. Data is laid out from the end backwards:
  // the policy at 56, the manual address at 48 and the gateways at 40, right behind the records.
  ASSERT_EQ(Bytes.size(), 60u);
  EXPECT_EQ(Sum(Bytes), 0xFFFF);
  // The first record's data is last.
  EXPECT_EQ(std::vector<UINT8>(Bytes.begin() + 40, Bytes.begin() + 48), std::vector<UINT8>(Gateways, Gateways + 8));
  Seen Read;
  ASSERT_EQ(Ip4Config2DecodeVariable(Bytes.data(), Bytes.size(), Seen::Visit, &Read), EFI_SUCCESS);
  ASSERT_EQ(Read.Items.size(), 3u);
  EXPECT_EQ(Read.Items[1].first, 2u);
  EXPECT_EQ(Read.Items[1].second, std::vector<UINT8>(Manual, Manual + 8));
}

TEST_F(Ip4Config2Variable, DamagedVariablesAreRefusedOrReadOnlyWithinTheirBytes) {
  const UINT32 Static = 0;
  const UINT8 Manual[8] = {10, 0, 0, 5, 255, 255, 255, 0};
  std::vector<UINT8> Good = Encode({{1, &Static, 4}, {2, Manual, 8}});
  Seen Read;
  std::vector<UINT8> Flipped = Good;
  // Good has 40 bytes and its data starts at 28, so this flips one bit inside the manual address.
  // The records stay well formed and only the checksum can tell.
  Flipped[30] ^= 1;
  EXPECT_EQ(Ip4Config2DecodeVariable(Flipped.data(), Flipped.size(), Seen::Visit, &Read), EFI_VOLUME_CORRUPTED);

  // Records that claim more than is there, a type no item has, and too many records: each with its
  // checksum made right again.
  auto Resum = [](std::vector<UINT8> Bytes) {
    // The checksum field must be zero while the sum is taken. Storing the complement makes the
    // whole variable sum to 0xFFFF again, so the decoder gets past the checksum to the damage
    // under test.
    Bytes[0] = Bytes[1] = 0;
    const UINT16 Fixed = UINT16(~NetBlockChecksum(Bytes.data(), UINT32(Bytes.size())));
    Bytes[0] = UINT8(Fixed);
    Bytes[1] = UINT8(Fixed >> 8);
    return Bytes;
  };
  std::vector<UINT8> Oversized = Good;
  Oversized[4 + 12 + 4] = 200;  // the manual address claims 200 bytes
  std::vector<UINT8> Unknown = Good;
  // The second record starts at 4 + 12 = 16, with its size at 20 and its type at 24.
  Unknown[4 + 12 + 8] = 7;
  std::vector<UINT8> TooMany = Good;
  // 50 records would need 4 + 50 * 12 = 604 bytes, and the variable has 40.
  TooMany[2] = 50;
  Read.Items.clear();
  // A single bad record is passed over while the policy is still delivered, hence success with one
  // item. Too many records, by contrast, refuse the whole variable. Resum keeps the length, so
  // Good.size() fits its result.
  EXPECT_EQ(Ip4Config2DecodeVariable(Resum(Oversized).data(), Good.size(), Seen::Visit, &Read), EFI_SUCCESS);
  EXPECT_EQ(Read.Items.size(), 1u);
  Read.Items.clear();
  EXPECT_EQ(Ip4Config2DecodeVariable(Resum(Unknown).data(), Good.size(), Seen::Visit, &Read), EFI_SUCCESS);
  EXPECT_EQ(Read.Items.size(), 1u);
  EXPECT_EQ(Ip4Config2DecodeVariable(Resum(TooMany).data(), Good.size(), Seen::Visit, &Read), EFI_VOLUME_CORRUPTED);
  // Three bytes cannot hold even the 4-byte header.
  EXPECT_EQ(Ip4Config2DecodeVariable(Good.data(), 3, Seen::Visit, &Read), EFI_VOLUME_CORRUPTED);
}

}  // namespace
